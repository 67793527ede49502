// Fuzz target: arbitrary bytes as an automation script, run by the real runner against the
// core fixture's automation scene. The runner must stop on a bad line or run to the end; it
// must never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/automation.h"
#include "support/core_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    coretest::TestWorld w;
    if (!w.load("Automation")) return 0;
    // Waits are bounded so that one input costs milliseconds, not minutes of frames.
    int budget = 120;
    engine::AutomationHost host;
    host.advanceFrame = [&] {
        if (budget-- <= 0) return false;
        w.world().frame(1.0 / 60.0);
        return true;
    };
    engine::AutomationRunner runner(w.world(), host, "fuzz.auto");
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream errors;
    runner.run(in, errors);
    return 0;
}
