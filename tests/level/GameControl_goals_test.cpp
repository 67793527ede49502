// Content checks of the level switchboard: a chase level cannot ask for more thief cars than
// there are thief slots.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/GameScripts.h"
#include "platform/install.h"
#include "platform/world.h"
#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;

struct GoalCase {
    const char* goals;
    bool refused;
};

class ChaseGoals : public testing::TestWithParam<GoalCase> {};

TEST_P(ChaseGoals, AboveThirteenOrBelowZeroIsRefused) {
    GoalCase c = GetParam();
    coretest::TempDir dir;
    fs::create_directories(dir.path() / "scenes");
    fs::create_directories(dir.path() / "templates");
    // The streams are temporaries, so each file is flushed and closed at the end of its statement,
    // before the world reads the content.
    std::ofstream(dir.path() / "scenes.json") << R"({ "scenes": ["Goals"] })";
    std::ofstream(dir.path() / "scenes" / "Goals.json")
        << R"({ "objects": [ { "name": "GameControl", "components": [ { "type": "GameControl",
              "fields": { "chasedestroy": )"
        << c.goals << R"( } } ] } ] })";
    engine::WorldConfig cfg;
    cfg.contentDir = dir.path();
    engine::World world(cfg);
    // The engine and game types have to be registered before validateScene, because the scene
    // refers to a component by its type name.
    engine::installEngine(world, true);
    game::registerAll(world.registry());
    auto problems = world.validateScene(0);
    ASSERT_EQ(problems.size(), c.refused ? 1u : 0u)
        << (problems.empty() ? "none" : problems[0].text());
    if (c.refused) {
        // The opening bracket matters: the message has to point at an element of the array, not
        // just at the field.
        EXPECT_NE(problems[0].text().find("chasedestroy["), std::string::npos);
    }
}

// 0 and 13 are the outermost accepted goals, -1 and 14 the first refused ones. One bad element is
// enough, as in [1, 14].
INSTANTIATE_TEST_SUITE_P(Tables, ChaseGoals,
                         testing::Values(GoalCase{"[0, 1, 13]", false}, GoalCase{"[1, 14]", true},
                                         GoalCase{"[-1]", true}));

}  // namespace
