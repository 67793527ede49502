// A headless run lays its screens out for the --window size it is given, so "print layout"
// checks a screen shape with no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each case pairs a --window value with what the printed layout must show. The expected right edge
// is 640 scaled by window width over 1920: 1280 gives 640 * 2/3 = 426.7, 1080 gives 640 * 0.5625 =
// 360.
struct Case {
    const char* window;  // "" for none
    float bannerRight;   // the menu's top-left strip, 640 reference units wide
    bool turnYourPhone;
};

TEST(PursuitLayout, AHeadlessRunLaysOutForItsWindowSize) {
    const fs::path dir = fs::temp_directory_path() / ("pursuit-layout-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the game reads it.
    std::ofstream(dir / "s.txt") << "wait 2s\nprint layout\n";
    for (Case c :
         {Case{"", 640, false}, Case{"1280x720", 426.7f, false}, Case{"1080x2400", 360, true}}) {
        SCOPED_TRACE(c.window);
        // Each case starts without the settings saved by the one before.
        fs::remove_all(dir / "save");
        std::string window = *c.window ? std::string(" --window ") + c.window : "";
        std::string cmd = std::string(PURSUIT_BINARY) + " --headless" + window + " --script " +
                          (dir / "s.txt").string() + " --save " + (dir / "save").string() +
                          " --trace " + (dir / "t.jsonl").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(dir / "t.jsonl");
        // Stays null if the trace holds no print event, which the is_array check then catches;
        // with several, the last one wins.
        nlohmann::json layout;
        for (std::string line; std::getline(in, line);) {
            auto r = nlohmann::json::parse(line);
            if (r["ev"] == "print") layout = r["value"];
        }
        ASSERT_TRUE(layout.is_array());
        bool prompt = false, banner = false;
        for (const auto& e : layout) {
            prompt = prompt || e["name"] == "TurnYourPhone";
            if (e["ad"].get<bool>()) {
                banner = true;
                EXPECT_NEAR(e["rect"][2].get<float>(), c.bannerRight, 0.1);
            }
        }
        // Without an ad entry the edge check above would never run, and the case would pass
        // unchecked.
        EXPECT_TRUE(banner);
        EXPECT_EQ(prompt, c.turnYourPhone);
    }
    fs::remove_all(dir);
}

}  // namespace
