// Level 0 of the helicopter mode played through real physics on the shipped City: the
// briefing is confirmed, the helicopter takes off on the engine slider, a simple pilot steers
// it with the joystick axes towards the nearest opponent, fires once the aim marker is red,
// and the level is won when the goal of destroyed opponents is reached.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/bodymesh.h"
#include "combat/distancecheckingAi.h"
#include "content/RealCity.h"
#include "fmt/format.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "vehicles/HelicopterController.h"

namespace {

using contenttest::RealCity;

float yawOf(glm::vec3 v) {
    return glm::degrees(std::atan2(v.x, v.z));
}
float wrap(float degrees) {
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

TEST(HelicopterLevel0, TakeOffLockOnFireAndWin) {
    RealCity city({{"Mode", 2}, {"Levels", 0}, {"heli_cars", 0}});
    city.seconds(4.05);
    ASSERT_TRUE(city.active("OK")) << "the briefing's OK button comes on at 4 s";
    city.run("tap OK");
    city.frames(2);
    EXPECT_FALSE(city.active("objectivePanel"));

    engine::Object heli = city.object("Heli0");
    ASSERT_TRUE(heli.activeInScene());
    auto& launcher = *heli.get<game::distancecheckingAi>();
    auto body = heli.get<engine::RigidBody>();
    auto& hc = *heli.get<game::HelicopterController>();
    const int goal = city.gc().cardestroy[0];
    std::vector<engine::Object> opponents;
    for (int k = 0; k < goal + 2; ++k)
        opponents.push_back(city.object(fmt::format("heliL0Ai{}", k)));

    int shots = 0;
    float climbedTo30 = -1.0f;
    const double startedAt = city.world().time().time;
    for (int frame = 0; frame < 60 * 150 && !city.active("LevelComplete"); ++frame) {
        // The nearest opponent still flying.
        engine::Object target;
        float best = 1e9f;
        for (engine::Object o : opponents) {
            if (!o.alive() || o.get<game::bodymesh>()->destroy) continue;
            float d = glm::distance(o.position(), heli.position());
            if (d < best) best = d, target = o;
        }
        if (!target) {
            city.frames(1);
            continue;
        }
        glm::vec3 p = heli.position();
        if (climbedTo30 < 0 && p.y >= 30.0f)
            climbedTo30 = static_cast<float>(city.world().time().time - startedAt);
        if (frame % 6 == 0) {
            // Engine: the hover setting for the target's height, plus a correction.
            float want = target.position().y;
            float hover = 9.81f / (0.02f * (1.0f - want / hc.EffectiveHeight));
            float engineValue = hover + 25.0f * (want - p.y) - 40.0f * body->velocity().y;
            if (frame < 60 * 3) engineValue = 1200.0f;  // full engine off the street
            city.run(fmt::format("slider UpDwon {}", std::clamp(engineValue, 0.0f, 1200.0f)));
            glm::vec3 to = target.position() - p;
            float err = wrap(yawOf(to) - yawOf(heli.forward()));
            float flat = std::hypot(to.x, to.z);
            city.run(fmt::format("axis Horizontal {}", std::clamp(err / 25.0f, -1.0f, 1.0f)));
            city.run(fmt::format("axis Vertical {}",
                                 std::abs(err) < 30.0f && flat > 80.0f ? 0.8f : 0.0f));
        }
        bool locked = launcher.smallestdistance && launcher.aimimg->enabled() &&
                      launcher.aimimg->colour == glm::vec4(1, 0, 0, 1);
        if (locked && !body->isKinematic()) {
            city.run("tap FireButton");
            ++shots;
            // Frozen while the pair flies; the strike hands the helicopter back.
            city.frames(2);
            EXPECT_TRUE(body->isKinematic());
            EXPECT_FALSE(city.active("MainHud"));
            int before = game::Pickup::destroyCars.in(city.world());
            for (int i = 0; i < 600 && game::Pickup::destroyCars.in(city.world()) == before; ++i)
                city.frames(1);
            EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), before + 1);
            EXPECT_FALSE(body->isKinematic());
            EXPECT_TRUE(city.active("MainHud"));
            continue;
        }
        city.frames(1);
    }
    EXPECT_TRUE(city.active("LevelComplete"))
        << "destroyed " << game::Pickup::destroyCars.in(city.world());
    EXPECT_EQ(game::Pickup::destroyCars.in(city.world()), goal);
    EXPECT_EQ(shots, goal);
    EXPECT_EQ(city.key("Levels"), 1) << "the win opens the next level";
    EXPECT_EQ(city.world().time().timeScale, 0.0);
    EXPECT_GT(climbedTo30, 0.0f);
    EXPECT_LT(climbedTo30, 3.5f) << "full engine reaches a 30 m roof in about 3 s";
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace
