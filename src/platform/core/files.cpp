/*
 * Wraps POSIX file descriptors in standard streams and adds helpers for whole files. Each stream
 * owns a Buffer that holds its descriptor. OutFile collects text and hands it to writeAll; the
 * first write failure is remembered, stops later writes and shows in close() and failed(). InFile
 * refills its buffer by plain reads. writeWholeFile uses writeAll directly, and sameFile tells
 * whether two paths lead to one file.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {

namespace {

// Writes all of `data`; false with errno at the first refusal. A write that stopped part-way
// is cut back to where it began, where the file can be cut (not a pipe or a device).
bool writeAll(int fd, const char* data, size_t size) {
    // Gives -1 for a pipe, which cannot seek; the cut-back below is then skipped.
    off_t start = lseek(fd, 0, SEEK_CUR);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Saved before the cleanup calls, which may overwrite errno. A write that returns 0 sets
        // no errno, so it is reported as a full disk.
        int why = n == 0 ? ENOSPC : errno;
        if (start >= 0 && done > 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
        errno = why;
        return false;
    }
    return true;
}

}  // namespace

// O_CLOEXEC goes into the open call itself, so a process started from another thread cannot
// inherit the descriptor in between. An open interrupted by a signal is tried again.
int openCloseOnExec(const std::filesystem::path& path, int flags, int mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// ---------------------------------------------------------------- OutFile

class OutFile::Buffer : public std::streambuf {
  public:
    Buffer() : held_(kChunk) { setp(held_.data(), held_.data() + held_.size()); }
    ~Buffer() override { close(); }

    bool open(const std::filesystem::path& path) {
        close();
        failed_ = false;
        error_.clear();
        fd_ = openCloseOnExec(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
        if (fd_ < 0) {
            error_ = std::strerror(errno);
            return false;
        }
        return true;
    }

    // Unlike a flush, this also writes an unfinished last line. The result of ::close counts,
    // since some file systems report a write error only then. A second call just repeats the
    // answer.
    bool close() {
        if (fd_ < 0) return !failed_;
        writeHeld(false);
        if (::close(fd_) != 0 && !failed_) fail(errno);
        fd_ = -1;
        return !failed_;
    }

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        // Whole lines go out; a line longer than what is held grows the buffer.
        writeHeld(true);
        // Still full after the flush means the buffer holds no line end, so 65536 bytes become
        // 131072. The resize may move the storage, so the pointers are set anew and pbump restores
        // the fill position.
        if (pptr() == epptr()) {
            size_t used = static_cast<size_t>(pptr() - pbase());
            held_.resize(held_.size() * 2);
            setp(held_.data(), held_.data() + held_.size());
            pbump(static_cast<int>(used));
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        writeHeld(true);
        return 0;  // a failure is kept in failed(), not in the stream's state
    }

  private:
    static constexpr size_t kChunk = 64 * 1024;

    void fail(int why) {
        if (failed_) return;
        failed_ = true;
        error_ = std::strerror(why);
    }

    // Writes the held bytes up to the last line's end (all of them unless `wholeLines`).
    void writeHeld(bool wholeLines) {
        char* begin = pbase();
        char* end = pptr();
        // writeAll cuts a failed write back, so writing whole lines leaves a file that can be cut
        // ending at a line's end.
        if (wholeLines) {
            char* last = end;
            while (last != begin && last[-1] != '\n') --last;
            end = last;
        }
        if (end == begin) return;
        // After a failure the bytes are dropped, not retried: later text must not land behind a
        // gap, and the buffer must not stay full.
        if (fd_ >= 0 && !failed_ && !writeAll(fd_, begin, static_cast<size_t>(end - begin)))
            fail(errno);
        // The unfinished line moves to the front. With 65536 bytes held and the last line end at
        // index 64999, 65000 bytes go out and 536 stay.
        size_t rest = static_cast<size_t>(pptr() - end);
        std::memmove(held_.data(), end, rest);
        setp(held_.data(), held_.data() + held_.size());
        pbump(static_cast<int>(rest));
    }

    std::vector<char> held_;
    int fd_ = -1;
    bool failed_ = false;
    std::string error_;
};

// The base is constructed before buffer_ exists, so it starts with null; rdbuf then installs the
// buffer and clears the error state that null had set.
OutFile::OutFile() : std::ostream(nullptr), buffer_(std::make_unique<Buffer>()) {
    rdbuf(buffer_.get());
}
OutFile::~OutFile() {
    buffer_->close();
}
bool OutFile::open(const std::filesystem::path& path) {
    clear();
    return buffer_->open(path);
}
bool OutFile::isOpen() const {
    return buffer_->isOpen();
}
bool OutFile::close() {
    return buffer_->close();
}
bool OutFile::failed() const {
    return buffer_->failed();
}
const std::string& OutFile::error() const {
    return buffer_->error();
}

// ---------------------------------------------------------------- InFile

class InFile::Buffer : public std::streambuf {
  public:
    Buffer() : held_(kChunk) {}
    ~Buffer() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open(const std::filesystem::path& path) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = openCloseOnExec(path, O_RDONLY | O_NOCTTY);
        // The empty range drops bytes left from an earlier file and makes the next read call
        // underflow.
        setg(held_.data(), held_.data(), held_.data());
        return fd_ >= 0;
    }
    bool isOpen() const { return fd_ >= 0; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (fd_ < 0) return traits_type::eof();
        ssize_t n;
        do {
            n = ::read(fd_, held_.data(), held_.size());
        } while (n < 0 && errno == EINTR);
        // To the reader, a read error looks the same as the end of the file.
        if (n <= 0) return traits_type::eof();
        setg(held_.data(), held_.data(), held_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    static constexpr size_t kChunk = 16 * 1024;
    std::vector<char> held_;
    int fd_ = -1;
};

InFile::InFile() : std::istream(nullptr), buffer_(std::make_unique<Buffer>()) {
    rdbuf(buffer_.get());
}
InFile::~InFile() = default;
bool InFile::open(const std::filesystem::path& path) {
    clear();
    bool ok = buffer_->open(path);
    if (!ok) setstate(std::ios::failbit);
    return ok;
}
bool InFile::isOpen() const {
    return buffer_->isOpen();
}

// ---------------------------------------------------------------- whole files

bool writeWholeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                    std::string& error) {
    int fd = openCloseOnExec(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Taken before ::close, which may change errno; if both calls fail, the first failure is
    // reported.
    int why = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok) return true;
    error = "cannot write " + path.string() + ": " + std::strerror(why);
    // A file cut short is no picture; a device (/dev/full) is not ours to remove.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    return false;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
    // Device and inode identify a file, so links and other spellings of a path match. If just one
    // path exists, they differ.
    if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Neither exists yet: the same name in one folder.
    if (a.filename() != b.filename() || a.filename().empty()) return false;
    auto folder = [](const std::filesystem::path& p) {
        // A bare name has no parent part, so out.png and ./out.png both look in the current folder
        // and match.
        return p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    };
    struct stat fa {
    }, fb{};
    return ::stat(folder(a).c_str(), &fa) == 0 && ::stat(folder(b).c_str(), &fb) == 0 &&
           fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

}  // namespace engine
