// Fuzz target: arbitrary bytes as a scene file and as a template of a content folder (the
// core fixture's, copied), checked and loaded the way --validate and the game do. The loader
// must refuse what it cannot build with content problems; never crash or grow without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/core_world.h"

namespace {

namespace fs = std::filesystem;

// The fixture content plus a scene "Fuzz" and a template "Fuzz" that hold the input.
const fs::path& contentFolder() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("pursuit-fuzz-content-" + std::to_string(getpid()));
        fs::remove_all(d);
        fs::copy(coretest::fixtureDir(), d, fs::copy_options::recursive);
        std::ofstream(d / "scenes.json")
            << R"({ "scenes": ["Lifecycle", "Templates", "Automation", "Empty", "Fuzz"] })";
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = contentFolder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(dir / "scenes" / "Fuzz.json", std::ios::trunc | std::ios::binary) << text;
    std::ofstream(dir / "templates" / "Fuzz.json", std::ios::trunc | std::ios::binary) << text;

    coretest::TestWorld w({}, {}, dir);
    engine::World& world = w.world();
    const int index = world.content().indexOf("Fuzz");
    // Checked for play as well: the walk over the built tree and its requirements.
    (void)world.validateScene(index, true);
    (void)world.validateTemplate("Fuzz", true);
    // A scene that checks clean is also committed and run for a few frames.
    if (world.loadSceneNow(index)) w.frames(3);
    return 0;
}
