// The trace keeps what was said before it opened: the store's words at start-up reach it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "platform/world.h"
#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<json> readTrace(const fs::path& file) {
    std::vector<json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

struct EarlyCase {
    const char* what;
    // Sets up the save folder `save` (under a scratch folder); returns the text the trace
    // must carry.
    std::string (*prepare)(const fs::path& save);
};

class CoreTraceEarlyLines : public testing::TestWithParam<EarlyCase> {};

TEST_P(CoreTraceEarlyLines, TheStoresLinesBeforeTheTraceOpenedAreWrittenToIt) {
    coretest::TempDir dir;
    fs::path save = dir.path() / "save";
    std::string expected = GetParam().prepare(save);
    engine::WorldConfig cfg;
    cfg.contentDir = coretest::fixtureDir();
    cfg.saveDir = save;
    engine::World world(cfg);
    fs::path trace = dir.path() / "trace.jsonl";
    ASSERT_TRUE(world.trace().open(trace.string()));
    world.log().line("after the trace opened");
    world.trace().flush();

    auto lines = readTrace(trace);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front()["ev"], "log");
    EXPECT_NE(lines.front()["text"].get<std::string>().find(expected), std::string::npos)
        << lines.front().dump();
    EXPECT_EQ(lines.back()["text"], "after the trace opened");
}

INSTANTIATE_TEST_SUITE_P(
    Core, CoreTraceEarlyLines,
    testing::Values(EarlyCase{"moved_aside",
                              [](const fs::path& save) {
                                  fs::create_directories(save);
                                  std::ofstream(save / "prefs.sqlite") << "not a database at all";
                                  return std::string("moved aside to");
                              }},
                    EarlyCase{"not_saved",
                              [](const fs::path& save) {
                                  std::ofstream(save) << "a file where the save folder belongs";
                                  return std::string("will not be saved");
                              }}),
    [](const auto& test) { return std::string(test.param.what); });

// A trace that never opens holds a bounded number of early lines, not the whole run.
TEST(CoreTrace, EarlyLinesAreBounded) {
    engine::Trace trace;
    for (int i = 0; i < 100000; ++i) trace.emit("log", {{"text", std::to_string(i)}});
    trace.keepInMemory(true);
    EXPECT_LE(trace.records().size(), 256u);
    EXPECT_EQ(trace.records().front()["text"], "0");
}

}  // namespace
