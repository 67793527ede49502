// The game's log: diagnostic lines in game.log and the trace.
#include <gtest/gtest.h>

#include <fstream>

#include "support/core_world.h"

namespace {

using coretest::TestWorld;

TEST(CoreLog, DiagnosticLinesGoToGameLogInTheSaveFolderAndToTheTrace) {
    coretest::TempDir save;
    for (int run = 0; run < 2; ++run) {
        // Both runs share one save folder, and each world is destroyed before the next opens, so
        // the second has to append to the first's game.log.
        TestWorld w({}, save.path());
        w.load("Empty");
        w->links().open("file:///run" + std::to_string(run));
        auto p = w->createObject("Holder").add<coretest::Probe>();
        // A fresh Probe has no items, so index 2 fails and gives this run its one error record.
        w->callOperation(*p, *w->registry().find("Probe")->op("UseItem"), int32_t{2});
        EXPECT_EQ(w.records("log").size(), 1u);
        EXPECT_EQ(w.errors().size(), 1u);
    }
    std::ifstream in(save.path() / "game.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << "one line each, kept across runs";
    for (int run = 0; run < 2; ++run) {
        EXPECT_NE(lines[2 * run].find("refused to open 'file:///run" + std::to_string(run) + "'"),
                  std::string::npos)
            << lines[2 * run];
        EXPECT_EQ(lines[2 * run + 1],
                  "script error in Probe.UseItem on 'Holder': index 2 outside 'items' (0 entries)");
    }
}

}  // namespace
