// The game's folders include one another in one direction only, and only public engine
// headers: a script that includes a folder to its right, or an engine internal, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each game folder may include besides public engine headers, left of it in the
// arrows state <- level <- hud <- pickups, hazards (scenery needs only state).
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"state", {"state"}},
    {"level", {"state", "level"}},
    {"hud", {"state", "level", "hud"}},
    {"pickups", {"state", "level", "hud", "pickups"}},
    {"hazards", {"state", "level", "hud", "hazards"}},
    {"scenery", {"state", "scenery"}},
};

struct Include {
    std::string file;
    std::string target;
};

std::vector<Include> includesUnder(const fs::path& src, const std::string& folder) {
    std::vector<Include> out;
    const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, quoted))
                out.push_back({fs::relative(entry.path(), src).string(), m[1]});
    }
    return out;
}

TEST(LayersTest, GameFoldersIncludeOnlyLeftwardsAndOnlyPublicEngineHeaders) {
    const fs::path src = fs::path(PURSUIT_CONTENT_DIR).parent_path() / "src";
    for (fs::path folder : fs::directory_iterator(src)) {
        std::string name = folder.filename().string();
        if (name == "platform" || name == "app" || name == "assets") continue;
        ASSERT_TRUE(kMayInclude.count(name)) << "src/" << name << " has no place in the arrows";
    }
    size_t seen = 0;
    for (const auto& [folder, allowed] : kMayInclude) {
        for (const Include& inc : includesUnder(src, folder)) {
            ++seen;
            std::string top = inc.target.substr(0, inc.target.find('/'));
            if (top == "platform") {
                // platform/x.h only, never platform/x/y.h
                EXPECT_EQ(inc.target.find('/', top.size() + 1), std::string::npos)
                    << inc.file << " includes the engine internal " << inc.target;
            } else {
                EXPECT_TRUE(allowed.count(top))
                    << inc.file << " includes " << inc.target << " against the arrows";
            }
        }
    }
    EXPECT_GT(seen, 20u);  // the scan found the scripts
}

}  // namespace
