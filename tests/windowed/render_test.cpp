// The renderer in a real window: where the camera puts things, what is left out, and that a
// screenshot of a fixture is a picture.
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/particles.h"
#include "platform/render/gl.h"
#include "platform/render/shader.h"
#include "platform/window.h"
#include "windowed/city.h"
#include "windowed/support.h"

namespace {

using rendertest::dominant;
using rendertest::Frame;
using rendertest::Session;

constexpr int R = 0, G = 1, B = 2;

// Where a pinhole camera at eye height 1 looking along +Z with a 60 degree vertical field of
// view puts a world point on a 1280 x 720 frame.
glm::ivec2 pinhole(glm::vec3 p) {
    const float t = std::tan(glm::radians(30.0f));
    const float aspect = 1280.0f / 720.0f;
    float x = 640.0f + (p.x / p.z) / (t * aspect) * 640.0f;
    float y = 360.0f - ((p.y - 1.0f) / p.z) / t * 360.0f;
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

TEST(RenderScene, BoxesLandWhereTheCameraConventionPutsThem) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    s.frames(2);
    Frame f = s.read();
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 720);

    struct Case {
        const char* what;
        glm::vec3 world;
        int channel;
    };
    const Case cases[] = {
        {"red box straight ahead", {0, 1, 12}, R},
        {"green box at +X, right of centre", {6, 1, 12}, G},
        {"blue sphere above, higher on screen", {0, 5, 12}, B},
    };
    for (const auto& c : cases) {
        glm::ivec2 p = pinhole(c.world);
        EXPECT_TRUE(dominant(f.at(p.x, p.y), c.channel))
            << c.what << " at " << p.x << "," << p.y << " reads " << f.at(p.x, p.y).r << " "
            << f.at(p.x, p.y).g << " " << f.at(p.x, p.y).b;
    }
    // Mirrored places show none of those colours: +X is not drawn on the left, up not down.
    glm::ivec2 mirrorRight = pinhole({-6, 1, 12});
    EXPECT_FALSE(dominant(f.at(mirrorRight.x, mirrorRight.y - 20), G));
    glm::ivec2 mirrorUp = pinhole({0, -3, 12});
    EXPECT_FALSE(dominant(f.at(mirrorUp.x, mirrorUp.y), B));
    // The inactive magenta box at -X is not drawn.
    glm::ivec3 hidden = f.at(mirrorRight.x, mirrorRight.y);
    EXPECT_FALSE(hidden.r > 150 && hidden.b > 150 && hidden.g < 90);
}

// Brightness and spread of brightness over the red box's face in the middle of the frame.
struct FaceReading {
    double mean = 0, spread = 0;
    glm::dvec3 colour{0};
};
FaceReading readFace(const Frame& f) {
    FaceReading r;
    double sumSq = 0;
    int n = 0;
    for (int y = 320; y <= 400; y += 2)
        for (int x = 600; x <= 680; x += 2) {
            glm::ivec3 c = f.at(x, y);
            double l = (c.r + c.g + c.b) / 3.0;
            r.mean += l;
            sumSq += l * l;
            r.colour += glm::dvec3(c);
            ++n;
        }
    r.mean /= n;
    r.colour /= n;
    r.spread = std::sqrt(std::max(sumSq / n - r.mean * r.mean, 0.0));
    return r;
}

TEST(RenderScene, SurfaceFlagsChangeHowAFaceLooks) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    auto box = s.world().find("Ahead");
    auto mr = box.get<engine::MeshRenderer>();
    box.setLocalScale({4, 4, 4});
    s.frames(1);
    const FaceReading plain = readFace(s.read());
    struct Case {
        const char* what;
        std::function<void(engine::MeshRenderer&)> set;
        std::function<bool(const FaceReading&)> holds;
    };
    const Case cases[] = {
        {"burnt is dark", [](auto& m) { m.burnt = true; },
         [&](const FaceReading& r) { return r.mean < plain.mean * 0.5; }},
        {"emission brightens",
         [](auto& m) {
             m.emissionStrength = 2.0f;
             m.emission = {1, 1, 1, 1};
         },
         [&](const FaceReading& r) { return r.mean > plain.mean + 40; }},
        {"translucent shows the sky through", [](auto& m) { m.colour.a = 0.3f; },
         [&](const FaceReading& r) { return r.colour.b > plain.colour.b + 40; }},
        {"window bands pattern the wall", [](auto& m) { m.windowBands = 0.8f; },
         [&](const FaceReading& r) { return r.spread > plain.spread + 15; }},
    };
    for (const auto& c : cases) {
        mr->colour = {0.9f, 0.08f, 0.06f, 1};
        mr->emissionStrength = 0;
        mr->windowBands = 0;
        mr->burnt = false;
        c.set(*mr);
        s.frames(1);
        FaceReading r = readFace(s.read());
        EXPECT_TRUE(c.holds(r)) << c.what << ": mean " << r.mean << " (plain " << plain.mean
                                << "), spread " << r.spread << " (plain " << plain.spread << ")";
    }
}

TEST(RenderScene, CamerasDrawInDepthOrder) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    auto& w = s.world();
    // A second camera far off, over depth only, facing a green box that fills its middle.
    engine::Object overlay = w.createObject("overlay eye");
    overlay.setPosition({200, 1, 0});
    auto cam = overlay.add<engine::Camera>();
    cam->clear = "depth";
    engine::Object green = w.createObject("green");
    green.setPosition({200, 1, 6});
    auto mr = green.add<engine::MeshRenderer>();
    mr->colour = {0.1f, 0.9f, 0.1f, 1};
    struct Case {
        float overlayDepth;
        int channel;  // what the middle of the frame shows
    };
    for (Case c : {Case{1.0f, G}, Case{-1.0f, R}}) {
        cam->depth = c.overlayDepth;
        s.frames(1);
        EXPECT_EQ(s.windowed().renderer().stats().cameras, 2);
        EXPECT_TRUE(dominant(s.read().at(640, 360), c.channel))
            << "overlay depth " << c.overlayDepth;
    }
}

// Far away, a face takes on the sky's colour behind it, as much with window bands (whose fog
// is worked out at the corners) as without. The box keeps its size on screen as it recedes;
// only the upper half of the face is read, since far off the ground hides the lower half.
TEST(RenderScene, FarFacesFadeIntoTheSkyWithOrWithoutWindows) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    auto box = s.world().find("Ahead");
    auto mr = box.get<engine::MeshRenderer>();
    auto mean = [](const Frame& f, int x0, int x1) {
        glm::dvec3 sum(0);
        int n = 0;
        for (int y = 324; y <= 352; y += 2)
            for (int x = x0; x <= x1; x += 2, ++n) sum += glm::dvec3(f.at(x, y));
        return sum / static_cast<double>(n);
    };
    double fogged[2] = {};
    for (int windows = 0; windows < 2; ++windows) {
        glm::dvec3 face[2], sky[2];
        const float distances[] = {12.0f, 500.0f};
        for (int i = 0; i < 2; ++i) {
            const float d = distances[i];
            box.setPosition({0, 1, d});
            box.setLocalScale(glm::vec3(2.0f * d / 12.0f));
            mr->windowBands = windows ? 0.8f * d / 12.0f : 0.0f;
            s.frames(1);
            Frame f = s.read();
            face[i] = mean(f, 610, 670);
            sky[i] = (mean(f, 380, 420) + mean(f, 860, 900)) * 0.5;
        }
        // How far the face has moved towards the sky: 0 not at all, 1 all the way.
        fogged[windows] = 1.0 - glm::length(face[1] - sky[1]) / glm::length(face[0] - sky[0]);
        EXPECT_GT(fogged[windows], 0.25) << (windows ? "with" : "without") << " windows";
        EXPECT_LT(fogged[windows], 0.9) << (windows ? "with" : "without") << " windows";
    }
    EXPECT_NEAR(fogged[1], fogged[0], 0.12)
        << "with windows " << fogged[1] << ", without " << fogged[0];
}

TEST(RenderScene, SkyRunsFromDeepBlueOverheadToWarmAtTheHorizon) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    s.frames(1);
    Frame f = s.read();
    glm::ivec3 top = f.at(100, 4);
    glm::ivec3 horizon = f.at(100, 340);
    EXPECT_GT(top.b, top.r + 40) << "overhead " << top.r << " " << top.g << " " << top.b;
    EXPECT_GT(horizon.r, horizon.b + 30)
        << "horizon " << horizon.r << " " << horizon.g << " " << horizon.b;
    EXPECT_GT(horizon.r + horizon.g + horizon.b, top.r + top.g + top.b)
        << "the horizon is the brighter";
}

TEST(RenderScene, ScreenshotOfAFixtureIsAPicture) {
    REQUIRE_DISPLAY();
    auto world = rendertest::makeWorld();
    ASSERT_TRUE(world->loadSceneNow(world->content().indexOf("BoxView")));
    auto dir = rendertest::scratchPath("pursuit-render-shot");
    std::filesystem::create_directories(dir);
    auto script = dir / "shot.txt";
    auto png = dir / "boxes.png";
    std::filesystem::remove(png);
    std::ofstream(script) << "wait 3\nshot " << png.string() << "\nquit\n";
    app::WindowedOptions options;
    options.script = script.string();
    options.fixedFrameTime = 1.0 / 60.0;
    ASSERT_EQ(app::runWindowed(*world, options, nullptr), 0);

    Frame f = rendertest::loadPng(png.string());
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 720);
    // Many distinct colours spread over the frame, not one flat fill.
    std::set<int> colours;
    double sum = 0, sumSq = 0;
    int n = 0;
    for (int y = 0; y < f.height; y += 8)
        for (int x = 0; x < f.width; x += 8) {
            glm::ivec3 c = f.at(x, y);
            colours.insert((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
            double l = (c.r + c.g + c.b) / 3.0;
            sum += l;
            sumSq += l * l;
            ++n;
        }
    double mean = sum / n, spread = std::sqrt(sumSq / n - mean * mean);
    EXPECT_GT(colours.size(), 40u);
    EXPECT_GT(spread, 15.0);
}

TEST(RenderScene, FewDrawCallsForManyMeshes) {
    REQUIRE_DISPLAY();
    Session s("Empty");
    auto& w = s.world();
    // Two hundred boxes and cylinders in view: one draw call per shape and pass.
    for (int i = 0; i < 200; ++i) {
        engine::Object o = w.createObject("thing " + std::to_string(i));
        o.setPosition({static_cast<float>(i % 20) * 1.5f - 15.0f, 1.0f,
                       25.0f + static_cast<float>(i / 20) * 3.0f});
        auto mr = o.add<engine::MeshRenderer>();
        mr->shape = i % 2 ? "box" : "cylinder";
    }
    engine::Object eye = w.createObject("eye");
    eye.setPosition({0, 8, 0});
    eye.setEulerAngles({15, 0, 0});
    eye.add<engine::Camera>();
    s.frames(3);
    const auto& stats = s.windowed().renderer().stats();
    EXPECT_EQ(stats.instances, 200);
    // The shadow map is kept from the first frame. Boxes draw in three calls (faces turned
    // from the sun, sunward faces from the map's depth range, then the filter in its gaps),
    // near and far (coarse) cylinders in one call each; then the sky.
    EXPECT_LE(stats.drawCalls, 3 + 2 + 1);
}

TEST(RenderScene, OnlyLiveMeshesAreDrawnAndChildrenFollowTheirParents) {
    REQUIRE_DISPLAY();
    Session s("Empty");
    auto& w = s.world();
    engine::Object eye = w.createObject("eye");
    eye.setPosition({0, 1, 0});
    eye.add<engine::Camera>();
    // A row of ten red boxes under one parent straight ahead, and one loose green box.
    engine::Object row = w.createObject("row");
    row.setPosition({0, 1, 12});
    for (int i = 0; i < 10; ++i) {
        engine::Object b = w.createObject("box " + std::to_string(i), row);
        b.setLocalPosition({static_cast<float>(i) * 0.5f - 2.25f, 0, 0});
        b.setLocalScale({0.5f, 0.5f, 0.5f});
        b.add<engine::MeshRenderer>()->colour = {0.9f, 0.08f, 0.06f, 1};
    }
    engine::Object loose = w.createObject("loose");
    loose.setPosition({0, 3, 12});
    loose.add<engine::MeshRenderer>()->colour = {0.1f, 0.9f, 0.1f, 1};
    const glm::ivec2 middle = pinhole({0.25f, 1, 12});  // the middle of the sixth box
    struct Case {
        const char* what;
        std::function<void()> change;
        int instances;
        bool redInMiddle;
    };
    const Case cases[] = {
        {"all live", [] {}, 11, true},
        {"the row's parent inactive", [&] { row.setActive(false); }, 1, false},
        {"active again", [&] { row.setActive(true); }, 11, true},
        {"the loose box's mesh disabled",
         [&] { loose.get<engine::MeshRenderer>()->setEnabled(false); }, 10, true},
        {"the parent moved out of view: its boxes go with it",
         [&] {
             row.setPosition({40, 1, 12});
         },
         0, false},
        {"and back",
         [&] {
             row.setPosition({0, 1, 12});
         },
         10, true},
        {"the parent removed", [&] { w.remove(row); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        s.frames(1);
        Frame f = s.read();
        EXPECT_EQ(s.windowed().renderer().stats().instances, c.instances);
        EXPECT_EQ(dominant(f.at(middle.x, middle.y), R), c.redInMiddle);
    }
}

TEST(RenderScene, AThreeHundredBuildingCityWithItsHudIsFewDrawCalls) {
    REQUIRE_DISPLAY();
    Session s("Empty");
    cityfixture::buildCity(s.world(), 300, 40);
    cityfixture::buildHud(s.world());
    s.frames(3);
    const auto& stats = s.windowed().renderer().stats();
    EXPECT_GT(stats.instances, 400);
    EXPECT_GT(stats.triangles, 5000);
    EXPECT_LE(stats.drawCalls, 20);
    std::string error;
    auto file = rendertest::scratchPath("pursuit-city.png");
    EXPECT_TRUE(s.windowed().shoot(file.string(), error)) << error;
    // From the helicopter's height too: the whole grid in view, still few calls.
    engine::Object eye = s.world().find("MainCamera");
    eye.setPosition({-250, 140, -420});
    eye.lookAt({60, 20, 60});
    s.frames(1);
    EXPECT_LE(s.windowed().renderer().stats().drawCalls, 20);
    EXPECT_TRUE(s.windowed().shoot(rendertest::scratchPath("pursuit-city-air.png").string(), error))
        << error;
}

TEST(RenderScene, ParticleEffectsAreDrawnAsSprites) {
    REQUIRE_DISPLAY();
    Session s("BoxView");
    s.world().find("Ahead").setActive(false);
    s.frames(2);
    Frame before = s.read();
    engine::Object o = s.world().createObject("boom");
    o.setPosition({0, 1, 12});
    auto fx = o.add<engine::ParticleEffect>();
    fx->effect = "explosion";
    fx->play();
    s.frames(6);
    EXPECT_GT(fx->particles().size(), 10u);
    EXPECT_GT(s.windowed().renderer().stats().particles, 10);
    Frame after = s.read();
    // The burst brightens and warms the middle of the frame where only sky was.
    glm::ivec3 a = after.at(640, 340), b = before.at(640, 340);
    EXPECT_GT(a.r + a.g + a.b, b.r + b.g + b.b + 30) << a.r << " " << a.g << " " << a.b;
    std::string error;
    cityfixture::addEffects(s.world());
    s.world().find("Eye").setPosition({0, 2, -48});
    s.frames(30);
    EXPECT_TRUE(s.windowed().shoot(rendertest::scratchPath("pursuit-effects.png").string(), error));
}

TEST(Shader, CompileFailureNamesTheShaderAndTheDriversMessage) {
    REQUIRE_DISPLAY();
    engine::Window::Failure failure{};
    std::string message;
    auto window = engine::Window::open({320, 240, false, "shader test", false}, failure, message);
    ASSERT_TRUE(window) << message;
    engine::gl::Api gl;
    std::string error;
    ASSERT_TRUE(gl.load(&engine::Window::getProcAddress, error)) << error;

    const char* vs =
        "layout(location = 0) in vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition, "
        "1.0); }\n";
    const char* good = "out vec4 fragColour;\nvoid main() { fragColour = vec4(1.0); }\n";
    const char* broken =
        "out vec4 fragColour;\nvoid main() { fragColour = vec4(1.0) + undefinedThing; }\n";
    GLuint ok = engine::gl::compileProgram(gl, "plain", vs, good, error);
    EXPECT_NE(ok, 0u) << error;
    if (ok) gl.DeleteProgram(ok);

    error.clear();
    EXPECT_EQ(engine::gl::compileProgram(gl, "glow", vs, broken, error), 0u);
    EXPECT_NE(error.find("shader 'glow'"), std::string::npos) << error;
    EXPECT_NE(error.find("fragment"), std::string::npos) << error;
    EXPECT_NE(error.find("undefinedThing"), std::string::npos)
        << "the driver's own words: " << error;
}

TEST(Window, NoDisplayIsOneClearLineAndStatusOne) {
    const char* saved = std::getenv("DISPLAY");
    std::string keep = saved ? saved : "";
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string keepWayland = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    auto world = rendertest::makeWorld();
    testing::internal::CaptureStderr();
    int status = app::runWindowed(*world, {}, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    if (!keep.empty()) setenv("DISPLAY", keep.c_str(), 1);
    if (!keepWayland.empty()) setenv("WAYLAND_DISPLAY", keepWayland.c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "no display found; run with --headless\n");
}

}  // namespace
