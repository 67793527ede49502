// The mission briefing: its texts, and the typing and the OK button on real time in the
// helicopter level of the shipped City.
#include "level/typingTxt.h"

#include <gtest/gtest.h>

#include "content/RealCity.h"
#include "platform/audio.h"
#include "platform/ui.h"

namespace {

using contenttest::RealCity;
using game::typingTxt;

TEST(Briefing, TextsOfTheModesAndLevels) {
    EXPECT_EQ(typingTxt::briefing(3, 6, 4),
              " Emergency...!!  \n  Thier mission is to rob for the crime gangsters. \n Chase them "
              "& Destroy these 4 Cars To Complete Level.");
    EXPECT_EQ(typingTxt::briefing(2, 0, 10), "Destroy 10 Cars To Complete Level.");
    EXPECT_EQ(typingTxt::briefing(1, 7, 3), "Destroy 3 Cars To Complete Level.");
    for (auto [a, b] : {std::pair{1, 18}, {2, 15}, {3, 17}, {4, 16}, {6, 19}})
        EXPECT_EQ(typingTxt::briefing(3, a, 5), typingTxt::briefing(3, b, 5)) << a << " " << b;
    EXPECT_NE(typingTxt::briefing(3, 5, 5), typingTxt::briefing(3, 7, 5));
    EXPECT_EQ(typingTxt::briefing(3, 0, 1).substr(0, 21), " Emergency...!!  \n Th")
        << "level 0 has one space after its first line break";
    EXPECT_EQ(typingTxt::briefing(3, 20, 1), "");
    EXPECT_EQ(typingTxt::briefing(3, -1, 1), "");
}

class BriefingInCity : public ::testing::Test {
  protected:
    BriefingInCity() : city({{"Mode", 2}, {"Levels", 0}, {"heli_cars", 0}}) {}
    std::string typed() { return city.text("BriefingText"); }
    RealCity city;
};

// Level 0's goal is 2: "Destroy 2 Cars To Complete Level.", one letter a frame plus 0.05 s.
TEST_F(BriefingInCity, TypesLetterByLetterOnRealTimeAndShowsOkAtFourSeconds) {
    const std::string full =
        "Destroy " + std::to_string(city.gc().cardestroy[0]) + " Cars To Complete Level.";
    city.frames(1);
    EXPECT_TRUE(city.active("objectivePanel"));
    EXPECT_EQ(typed(), "D");
    auto sound = city.object("BriefingText").get<engine::AudioSource>();
    // Paused: the typing and the OK button go on at their real-time pace.
    city.world().setTimeScale(0);
    std::string last = typed();
    int grew = 0, frames = 0;
    while (typed() != full && frames < 600) {
        city.frames(1);
        ++frames;
        ASSERT_EQ(full.rfind(typed(), 0), 0u) << "a prefix of the briefing";
        ASSERT_LE(typed().size(), last.size() + 1) << "one letter at a time";
        grew += typed().size() > last.size();
        last = typed();
        if (typed() != full) {
            EXPECT_TRUE(sound->enabled());
        }
    }
    EXPECT_EQ(typed(), full);
    EXPECT_EQ(grew, static_cast<int>(full.size()) - 1);
    // One frame plus 0.05 s a letter: four frames at 60 a second.
    EXPECT_NEAR(frames, 4 * (static_cast<int>(full.size()) - 1), 6);
    city.frames(5);  // the last letter's own pause
    EXPECT_FALSE(sound->enabled()) << "the typing sound stops after the last letter";
    EXPECT_FALSE(city.active("OK"));
    city.seconds(3.95 - (frames + 6) / 60.0);
    EXPECT_FALSE(city.active("OK"));
    city.seconds(0.1);
    EXPECT_TRUE(city.active("OK"));
}

// A pause of 0 leaves only the frame's wait: a letter every frame.
TEST_F(BriefingInCity, WithNoLetterPauseTypesALetterEveryFrame) {
    city.object("BriefingText").get<typingTxt>()->letterPause = 0.0f;
    const std::string full =
        "Destroy " + std::to_string(city.gc().cardestroy[0]) + " Cars To Complete Level.";
    city.frames(1);
    ASSERT_EQ(typed(), "D");
    for (size_t n = 2; n <= full.size(); ++n) {
        city.frames(1);
        ASSERT_EQ(typed(), full.substr(0, n)) << "frame " << n;
    }
    city.frames(1);
    EXPECT_FALSE(city.object("BriefingText").get<engine::AudioSource>()->enabled());
}

TEST_F(BriefingInCity, OkConfirmsWithTheFadeAndClosesThePanel) {
    city.seconds(4.1);
    city.run("tap OK");
    city.frames(1);
    EXPECT_FALSE(city.active("objectivePanel"));
    EXPECT_TRUE(city.active("Fading"));
    city.seconds(4.9);
    EXPECT_TRUE(city.active("Fading"));
    city.seconds(0.2);
    EXPECT_FALSE(city.active("Fading"));
    EXPECT_TRUE(city.errors().empty()) << city.logText();
}

}  // namespace
