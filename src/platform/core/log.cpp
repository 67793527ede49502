#include "platform/log.h"

#include <fmt/format.h>

#include <iostream>

#include "platform/time.h"

namespace engine {

bool Trace::open(const std::string& target) {
    if (target == "-") {
        out_ = &std::cout;
    } else {
        file_ = std::make_unique<std::ofstream>(target, std::ios::trunc);
        if (!*file_) {
            file_.reset();
            return false;
        }
        out_ = file_.get();
    }
    writeEarly();
    return true;
}

void Trace::keepInMemory(bool keep) {
    keep_ = keep;
    if (keep_) writeEarly();
}

void Trace::writeEarly() {
    for (const auto& line : early_) {
        if (out_)
            *out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        if (keep_) records_.push_back(nlohmann::json(line));
    }
    early_.clear();
    early_.shrink_to_fit();
}

void Trace::emit(std::string_view ev, nlohmann::json members) {
    bool early = !enabled();
    if (early && early_.size() >= kEarlyLimit) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = time_ ? time_->frame : 0;
    // Whole microseconds keep the number short and identical from run to run.
    double t = time_ ? time_->realtime : 0.0;
    line["t"] = std::round(t * 1e6) / 1e6;
    line["ev"] = std::string(ev);
    for (auto& [k, v] : members.items()) line[k] = v;
    if (early) {
        early_.push_back(std::move(line));
        return;
    }
    if (out_) *out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (keep_) records_.push_back(nlohmann::json(line));
}

void Trace::flush() {
    if (out_) out_->flush();
}

void Log::openFile(const std::filesystem::path& file) {
    file_.open(file, std::ios::app);
}

void Log::write(std::string_view prefix, std::string_view text) {
    if (file_) file_ << prefix << text << '\n' << std::flush;
}

void Log::line(std::string_view text) {
    write("", text);
    trace_.emit("log", {{"text", std::string(text)}});
}

namespace {
bool powerOfTen(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}
}  // namespace

void Log::error(std::string_view text) {
    trace_.emit("error", {{"text", std::string(text)}});
    auto it = errorCounts_.find(text);
    if (it == errorCounts_.end()) {
        if (errorCounts_.size() < kCountedErrors) errorCounts_.emplace(std::string(text), 1);
        write("", text);
        return;
    }
    uint64_t n = ++it->second;
    if (powerOfTen(n)) write("", fmt::format("{} ({} times so far)", text, n));
}

Log::~Log() {
    for (const auto& [text, n] : errorCounts_)
        if (n > 1 && !powerOfTen(n)) write("", fmt::format("{} ({} times in all)", text, n));
}

}  // namespace engine
