// Fuzz target: arbitrary bytes as prefs.sqlite. Opening must never crash: a bad file is moved
// aside and a fresh store starts; whatever opens must take a write and save it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir =
        fs::temp_directory_path() / ("pursuit-fuzz-store-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::ofstream(dir / "prefs.sqlite", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    size_t lines = 0;
    auto store = engine::SettingsStore::open(dir, [&](std::string_view) { ++lines; });
    uint32_t sum = 0;
    for (const auto& [key, value] : store->all())
        sum += static_cast<uint32_t>(key.size()) ^ static_cast<uint32_t>(value);
    store->set("fuzz", static_cast<int32_t>(sum & 0x7fffffff));
    store->commit();
    if (store->hasPending() && !store->failing()) __builtin_trap();  // a loss nobody is told of
    return 0;
}
