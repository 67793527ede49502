// Files the game opens itself: the log, the trace, a recording, a script, a screenshot.
//
// Every one is opened close-on-exec, so a program the game starts (the desktop's link opener)
// holds none of them. Every write is checked: an output keeps the first failure's reason, and
// a write the disk refuses part-way is cut back, so a text output ends at its last whole line
// and a failed screenshot leaves no file behind.
#pragma once

#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace engine {

// open(2) with O_CLOEXEC added; -1 with errno set when it fails.
int openCloseOnExec(const std::filesystem::path& path, int flags, int mode = 0644);

// A text output written in whole lines: a flush writes the lines held and keeps an unfinished
// one back until its end arrives (or the file is closed).
class OutFile : public std::ostream {
  public:
    OutFile();
    ~OutFile() override;  // closes
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Creates or empties the file; false (with error()) when it cannot be opened.
    bool open(const std::filesystem::path& path);
    bool isOpen() const;
    // Writes what is held, the last unfinished line too, and closes; false when any write of
    // the file failed.
    bool close();
    // A write failed (disk full, file too large, a device that takes nothing); what is
    // written later is dropped, so the file ends where it last was whole.
    bool failed() const;
    const std::string& error() const;  // why it failed or could not be opened

    class Buffer;

  private:
    std::unique_ptr<Buffer> buffer_;
};

// A file read as a stream, close-on-exec.
class InFile : public std::istream {
  public:
    InFile();
    ~InFile() override;
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    bool open(const std::filesystem::path& path);
    bool isOpen() const;

    class Buffer;

  private:
    std::unique_ptr<Buffer> buffer_;
};

// Writes `bytes` as the whole file. On failure nothing of it is left (a regular file that was
// begun is removed) and `error` says why.
bool writeWholeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                    std::string& error);

// Whether two paths name one file: the same device and inode when the first exists, else the
// same name in the same folder (so a file not made yet is still recognised under another
// spelling of its folder).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace engine
