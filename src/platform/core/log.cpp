#include "platform/log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/files.h"
#include "platform/time.h"

namespace engine {

Trace::Trace() = default;
Trace::~Trace() = default;

bool Trace::open(const std::string& target) {
    if (target == "-") {
        out_ = &std::cout;
    } else {
        file_ = std::make_unique<OutFile>();
        if (!file_->open(target)) {
            error_ = file_->error();
            file_.reset();
            return false;
        }
        out_ = file_.get();
    }
    writeEarly();
    return true;
}

bool Trace::failed() {
    if (file_ && file_->failed()) {
        error_ = file_->error();
        return true;
    }
    if (out_ == &std::cout && !std::cout) {
        error_ = "standard output refused it";
        return true;
    }
    return false;
}

void Trace::keepInMemory(bool keep) {
    keep_ = keep;
    if (keep_) writeEarly();
}

// Empties the buffer, so a target added later does not get these events.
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
    // When the buffer is full the newest events are dropped and the first ones kept.
    if (early && early_.size() >= kEarlyLimit) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["frame"] = time_ ? time_->frame : 0;
    // Whole microseconds keep the number short and identical from run to run.
    double t = time_ ? time_->realtime : 0.0;
    // For example, 1.23456789 becomes 1.234568.
    line["t"] = std::round(t * 1e6) / 1e6;
    line["ev"] = std::string(ev);
    for (auto& [k, v] : members.items()) line[k] = v;
    if (early) {
        early_.push_back(std::move(line));
        return;
    }
    // The replace handler swaps invalid UTF-8 for a substitute character; the default would throw.
    if (out_) *out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (keep_) records_.push_back(nlohmann::json(line));
}

void Trace::flush() {
    if (out_) out_->flush();
}

namespace {
bool powerOfTen(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}
}  // namespace

Log::~Log() {
    for (const auto& [text, n] : errorCounts_)
        if (n > 1 && !powerOfTen(n)) write("", fmt::format("{} ({} times in all)", text, n));
    if (file_) std::fclose(file_);
}

void Log::openFile(const std::filesystem::path& file) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // Opened without waiting (a FIFO with no reader would block the start) and looked at
    // before anything is written.
    int fd = openCloseOnExec(file, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A FIFO that nobody reads; a folder that cannot take the log is the store's to say.
        if (errno == ENXIO)
            line(fmt::format("the log {} is not a regular file; going on without it",
                             file.string()));
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        line(fmt::format("the log {} is not a regular file; going on without it", file.string()));
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = fdopen(fd, "a");
    if (!file_) ::close(fd);
}

void Log::write(std::string_view prefix, std::string_view text) {
    if (!file_) return;
    std::fwrite(prefix.data(), 1, prefix.size(), file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void Log::line(std::string_view text) {
    write("", text);
    trace_.emit("log", {{"text", std::string(text)}});
}

// A script error repeated every frame would fill the log: the trace keeps each one, the log
// a line's first time and then its count at 10, 100, 1000... and its total at the end.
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

}  // namespace engine
