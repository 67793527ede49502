// The frame profile: off unless asked for; once on, one row per section over the frames
// stepped, and the same figures as one "profile" trace record.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace {

// Spends a little time in its frame step, so that the scripts' row is not empty.
class Busy : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<Busy>&) {}
    void update() override {
        for (int i = 0; i < 2000; ++i) sink = sink + i;
    }
    volatile int64_t sink = 0;
};

std::unique_ptr<engine::World> busyWorld() {
    auto w = std::make_unique<engine::World>(engine::WorldConfig{});
    w->trace().keepInMemory(true);
    w->registry().declare<Busy>("Busy");
    w->createObject("Busy").add<Busy>();
    return w;
}

TEST(CoreProfile, OffUnlessAskedForAndThenCountsEveryFrameBySection) {
    auto w = busyWorld();
    for (int i = 0; i < 5; ++i) w->frame(1.0 / 60.0);
    EXPECT_EQ(engine::frameProfile(*w), nullptr);
    EXPECT_TRUE(engine::reportFrameProfile(*w).empty());

    engine::enableFrameProfile(*w);
    for (int i = 0; i < 30; ++i) w->frame(1.0 / 60.0);
    w->trace().clearRecords();
    std::string table = engine::reportFrameProfile(*w);

    const engine::FrameProfile& p = *engine::frameProfile(*w);
    EXPECT_EQ(p.frames(), 30u);
    for (const auto& row : p.rows()) {
        const char* name = engine::profileSectionName(row.section);
        EXPECT_NE(table.find(name), std::string::npos) << name;
        EXPECT_GE(row.p95, 0.0) << name;
        if (row.section == engine::ProfileSection::Scripts) {
            EXPECT_GT(row.mean, 0.0);
        }
        // Nothing draws or swaps in a world without a window.
        if (row.section == engine::ProfileSection::Render ||
            row.section == engine::ProfileSection::Swap) {
            EXPECT_EQ(row.mean, 0.0) << name;
        }
    }

    const auto& records = w->trace().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["ev"], "profile");
    EXPECT_EQ(records[0]["frames"], 30);
    // The record keeps one decimal: half a tenth either way, and a hair for the rounding of a
    // figure that falls on the half.
    constexpr double kRounding = 0.05 + 1e-9;
    for (const auto& row : p.rows()) {
        const auto& m = records[0][engine::profileSectionName(row.section)];
        EXPECT_NEAR(m["mean_us"].get<double>(), row.mean, kRounding);
        EXPECT_NEAR(m["p95_us"].get<double>(), row.p95, kRounding);
    }
}

}  // namespace
