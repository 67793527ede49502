// Outbound addresses (store pages, social pages) by name, from content/links.json.
// Only http(s) and app-store links are opened, handed to the desktop's opener as a single
// argument with no shell in between; anything else is refused with a log line. The opener
// inherits no open file beyond standard input, output and error. Headless runs, and replays
// of a recording, only record the address in the trace.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;
class Trace;

class Links {
  public:
    Links(Log& log, Trace& trace) : log_(log), trace_(trace) {}
    // Returns problems as "path: message" lines; an empty list means the file is good.
    std::vector<std::string> load(const std::filesystem::path& file);
    void setHeadless(bool headless) { headless_ = headless; }

    std::string address(std::string_view name) const;  // empty when unknown
    static bool allowed(std::string_view url);
    // Opens an address; false (with a log line) when it is refused.
    bool open(std::string_view url);
    bool openNamed(std::string_view name);

  private:
    Log& log_;
    Trace& trace_;
    bool headless_ = true;
    std::map<std::string, std::string, std::less<>> addresses_;
};

}  // namespace engine
