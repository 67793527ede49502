// The trace (one JSON object a line, for automation and tests) and the diagnostic log
// (game.log in the save folder, mirrored into the trace). Neither is ever shown on screen.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Time;

class OutFile;

class Trace {
  public:
    Trace();
    ~Trace();
    // Where lines go: nowhere (default), a file, or standard output ("-"). Lines emitted
    // before the trace opened (the store's and the links' words at start-up) are written first.
    // False (with error()) when the file cannot be opened.
    bool open(const std::string& target);
    // A write of the trace failed (a full disk): the file ends at its last whole line, and
    // error() says why.
    bool failed();
    const std::string& error() const { return error_; }
    // Tests read the records back without a file (the early lines included).
    void keepInMemory(bool keep);
    bool enabled() const { return out_ != nullptr || keep_; }
    void setClock(const Time* time) { time_ = time; }

    // Writes {"frame": F, "t": T, "ev": ev, ...members}.
    void emit(std::string_view ev, nlohmann::json members = nlohmann::json::object());
    const std::vector<nlohmann::json>& records() const { return records_; }
    void clearRecords() { records_.clear(); }
    void flush();

  private:
    std::unique_ptr<OutFile> file_;
    std::ostream* out_ = nullptr;
    std::string error_;
    const Time* time_ = nullptr;
    bool keep_ = false;
    std::vector<nlohmann::json> records_;
    // Kept until the trace opens; bounded, so a run that never opens one holds little.
    static constexpr size_t kEarlyLimit = 256;
    std::vector<nlohmann::ordered_json> early_;
    void writeEarly();
};

class Log {
  public:
    explicit Log(Trace& trace) : trace_(trace) {}
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    // Appends to `file`. Only a regular file is taken (a FIFO or a device would hang or eat
    // the lines): anything else is refused with one line, and the game goes on without it.
    void openFile(const std::filesystem::path& file);
    // A diagnostic line: game.log and a "log" trace record.
    void line(std::string_view text);
    // A caught script error: an "error" trace record every time. game.log has an error the
    // first time, and then only its count, at 10, 100, 1000, ... and when the log closes, so
    // a fault that repeats every frame cannot fill the disk.
    void error(std::string_view text);

  private:
    void write(std::string_view prefix, std::string_view text);
    Trace& trace_;
    std::FILE* file_ = nullptr;
    std::map<std::string, uint64_t, std::less<>> errorCounts_;
    static constexpr size_t kCountedErrors = 1000;  // distinct lines counted; later ones logged
};

}  // namespace engine
