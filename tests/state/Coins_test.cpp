// The coin balance stops at the top of its integer, whatever pays the coins.
#include "state/Coins.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "frontend/FrontWorld.h"
#include "support/CityWorld.h"

namespace {

constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
constexpr int32_t kBottom = std::numeric_limits<int32_t>::min();

TEST(CoinsTest, AddingStopsAtTheTopAndTheBottom) {
    struct Case {
        int32_t balance;
        int64_t change;
        int32_t after;
    };
    // kTop - 300 plus 300 lands exactly on the top, while kTop - 299 plus 300 would be one past it
    // and is held there. kBottom + 10 minus 11 is the same one-past case at the other end.
    const Case cases[] = {
        {1000, 530, 1530},
        {10000, -1500, 8500},
        {kTop - 300, 300, kTop},
        {kTop - 299, 300, kTop},
        {kTop, 1, kTop},
        {kTop, -1, kTop - 1},
        {kBottom + 10, -11, kBottom},
        {kBottom, -int64_t{kTop}, kBottom},
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state::addCoins(c.balance, c.change), c.after) << c.balance << " + " << c.change;
}

// Each way the game pays coins, started a little below the top: the balance stops there.
struct Payer {
    const char* name;
    // Must not exceed what this payer pays, or the balance ends short of kTop and the test fails.
    int32_t below;  // how far below the top the balance starts
    // Pays from a balance of `start`; returns the stored balance and what the screen shows.
    std::function<std::pair<int32_t, std::string>(int32_t start)> pay;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Payer.
void PrintTo(const Payer& p, std::ostream* os) {
    *os << p.name;
}

// Runs one frame, then the three coin calls, then the given end panel, and only then reads the
// stored key and the text. A script error fails the test but the pair is still returned.
std::pair<int32_t, std::string> endLevel(int32_t start, const std::string& end) {
    citytest::CityWorld city({{"Mode", 1}, {"Levels", 0}, {"gamescore", start}});
    city.frames(1);
    for (int i = 0; i < 3; ++i) city.run("call Uicontrol.Coins");
    city.run("call Uicontrol." + end);
    EXPECT_TRUE(city.errors().empty());
    return {city.key("gamescore"), city.text("GameScore")};
}

const Payer kPayers[] = {
    {"LevelWon", 100, [](int32_t start) { return endLevel(start, "Game_Complete_panel"); }},
    {"LevelFailed", 10, [](int32_t start) { return endLevel(start, "Game_Fail_Panel"); }},
    {"TimeOver", 1, [](int32_t start) { return endLevel(start, "Time_over_Panel"); }},
    {"VideoWatched", 1,
     [](int32_t start) {
         fronttest::FrontWorld game({{"Mode", 1}, {"gamescore", start}}, 2);
         game.script("ads rewarded complete\ntap VideoButton\nwait 2");
         return std::pair{game.key("gamescore"), game.text("Total")};
     }},
    {"SocialPagePaid", 499,
     [](int32_t start) {
         // Nothing is tapped here: with FB stored as 1, the payment has to be in the balance once
         // the world is built.
         fronttest::FrontWorld game({{"Mode", 1}, {"gamescore", start}, {"FB", 1}}, 2);
         EXPECT_EQ(game.key("FB_OK"), 1);
         return std::pair{game.key("gamescore"), game.text("Total")};
     }},
};

class CoinsPaidTest : public testing::TestWithParam<Payer> {};

TEST_P(CoinsPaidTest, ABalanceNearTheTopStopsThere) {
    // For SocialPagePaid the start is 2147483647 - 499 = 2147483148.
    const auto [stored, shown] = GetParam().pay(kTop - GetParam().below);
    EXPECT_EQ(stored, kTop);
    // The whole text is compared, so a label or digit separators would fail.
    EXPECT_EQ(shown, std::to_string(kTop));
}

// GoogleTest needs these names unique and made of letters, digits or underscores, so a new Payer's
// name must be too.
INSTANTIATE_TEST_SUITE_P(Payers, CoinsPaidTest, testing::ValuesIn(kPayers),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
