// Running the built executable headless from a test, and reading back its trace.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/Scratch.h"

namespace testsupport {

// Runs pursuit headless with `args`; its exit status, its standard error in `err`.
inline int pursuit(const std::string& args, const Scratch& dir, std::string& err) {
    std::string cmd = std::string(PURSUIT_BINARY) + " --headless " + args + " >" +
                      (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string() +
                      " </dev/null";
    int raw = std::system(cmd.c_str());
    err = slurp(dir / "err.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The trace's lines with "t" taken out.
inline std::vector<nlohmann::json> traceWithoutTime(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::istringstream in(slurp(file));
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line);
        j.erase("t");
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace testsupport
