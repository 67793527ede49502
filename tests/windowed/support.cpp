/*
 * Runs a fixture scene in a real window so a test can step it, draw it and check pixels. The
 * Session constructor takes the world from makeWorld, loads the named scene into it and then opens
 * the window over it, throwing if either fails. After that, frames advances the session, while
 * read draws without a step. Frames from read and from loadPng share one layout, four bytes a
 * pixel, so the same pixel checks work on both.
 */
#include "windowed/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "assets/GameAssets.h"
#include "platform/install.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace rendertest {

std::filesystem::path scratchPath(const std::string& name) {
    // The process id keeps test processes running at the same time off each other's files; within
    // one process the same name gives the same path.
    return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

std::filesystem::path fixtureDir() {
    return std::filesystem::path(PURSUIT_FIXTURES_DIR) / "render";
}

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    // A DISPLAY that is set but empty counts as none.
    return d && *d;
}

void TapRecorder::describe(engine::ClassBuilder<TapRecorder>& c) {
    c.field("taps", &TapRecorder::taps).op("Tapped", &TapRecorder::Tapped);
}

std::unique_ptr<engine::World> makeWorld() {
    engine::WorldConfig cfg;
    cfg.contentDir = fixtureDir();
    cfg.headless = false;
    auto world = std::make_unique<engine::World>(cfg);
    world->trace().keepInMemory(true);
    engine::registerRenderComponents(world->registry());
    engine::registerUiComponents(world->registry());
    world->registry().declare<TapRecorder>("TapRecorder");
    world->registry().declare<engine::ParticleEffect>("ParticleEffect");
    engine::registerEngineAssets(world->assets());
    game::registerAssets(world->assets());
    engine::installUi(*world);
    return world;
}

glm::ivec3 Frame::at(int x, int y) const {
    // Rows are stored one after another: with width 640, pixel (2, 1) starts at byte (640 + 2) * 4
    // = 2568. The caller keeps x and y inside the frame.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

Session::Session(const std::string& scene, int width, int height) : world_(makeWorld()) {
    int index = world_->content().indexOf(scene);
    // A negative index means the name was not found, and the short circuit keeps it from reaching
    // loadSceneNow.
    if (index < 0 || !world_->loadSceneNow(index))
        throw std::runtime_error("fixture scene " + scene + " did not load");
    app::WindowedOptions options;
    options.width = width;
    options.height = height;
    options.fixedFrameTime = 1.0 / 60.0;
    session_ = std::make_unique<app::WindowedSession>(*world_, options, nullptr);
    std::string message;
    if (!session_->open(message)) throw std::runtime_error("window: " + message);
}

void Session::frames(int n) {
    for (int i = 0; i < n; ++i) session_->step();
}

Frame Session::read() {
    // Draw the state as it is now, then read that frame back.
    glm::ivec2 size = session_->window().framebufferSize();
    world_->subsystem<engine::UiSystem>()->setScreenSize(size.x, size.y);
    session_->renderer().drawFrame(size.x, size.y);
    Frame f;
    f.rgba = session_->renderer().readPixels(f.width, f.height);
    return f;
}

Frame loadPng(const std::string& file) {
    Frame f;
    int channels = 0;
    // The final 4 makes stb expand any file to RGBA, so the size below uses 4, not channels.
    unsigned char* data = stbi_load(file.c_str(), &f.width, &f.height, &channels, 4);
    if (!data) throw std::runtime_error("cannot read " + file);
    f.rgba.assign(data, data + static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4);
    stbi_image_free(data);
    return f;
}

// A lead of exactly margin passes: with margin 20, red 100 beats green 80 but not 81.
bool dominant(glm::ivec3 c, int channel, int margin) {
    for (int k = 0; k < 3; ++k)
        if (k != channel && c[channel] < c[k] + margin) return false;
    return true;
}

}  // namespace rendertest
