// Every fail zone a car can drive into is marked before the car gets there: a street that
// stops at the river ends in a barrier on each bank, and a building site's gate is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/RealCity.h"
#include "hud/FailReason.h"
#include "platform/physics.h"

namespace {

using contenttest::RealCity;

std::vector<engine::Object> named(RealCity& city, const std::string& prefix) {
    std::vector<engine::Object> out;
    city.world().forEachObject([&](engine::Object o) {
        if (o.name().rfind(prefix, 0) == 0) out.push_back(o);
    });
    return out;
}

bool barrierNear(const std::vector<engine::Object>& barriers, float x, float z0, float z1) {
    for (engine::Object b : barriers) {
        glm::vec3 p = b.position();
        if (std::abs(p.x - x) < 3.0f && p.z > z0 && p.z < z1) return true;
    }
    return false;
}

TEST(CityHazards, EveryStreetThatStopsAtTheRiverEndsInABarrierOnBothBanks) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    city.frames(1);
    auto barriers = named(city, "RiverBarrier");
    int streetEnds = 0;
    for (int i = 0; i <= 10; ++i) {
        float x = -560.0f + 112.0f * static_cast<float>(i);
        // Over the middle of the river: a bridge deck, or the water itself.
        auto hit = engine::raycast(city.world(), {x, 40.0f, 280.0f}, {0, -1, 0}, 80.0f);
        ASSERT_TRUE(hit.has_value()) << "street " << i;
        if (hit->object.tag() != "water") continue;
        ++streetEnds;
        EXPECT_TRUE(barrierNear(barriers, x, 225.0f, 240.0f)) << "south bank, street " << i;
        EXPECT_TRUE(barrierNear(barriers, x, 320.0f, 335.0f)) << "north bank, street " << i;
    }
    EXPECT_EQ(streetEnds, 8) << "eleven streets, three of them bridged";
}

TEST(CityHazards, EveryBuildingSitesGateIsClosedByABarrier) {
    RealCity city({});
    ASSERT_TRUE(city.loaded());
    auto gates = named(city, "SiteGate");
    int sites = 0;
    city.world().forEachObject([&](engine::Object o) {
        auto why = o.get<game::FailReason>();
        if (!why.alive() || why->reason != "Into a building site") return;
        ++sites;
        glm::vec3 c = o.position();
        glm::vec3 half = o.get<engine::BoxCollider>()->size() * 0.5f;
        bool closed = false;
        for (engine::Object g : gates) {
            glm::vec3 p = g.position();
            closed |= std::abs(p.x - c.x) < half.x && std::abs(p.z - (c.z - half.z)) < 3.0f;
        }
        EXPECT_TRUE(closed) << o.name() << " at " << c.x << ", " << c.z;
    });
    EXPECT_EQ(sites, 3);
}

}  // namespace
