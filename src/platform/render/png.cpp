// PNG files of frames (automation's "shot") and of images drawn by code.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/render.h"

namespace engine {

// Writes a tightly packed RGBA image, top row first, as a PNG, making missing folders on the way;
// error is set only when it returns false.
bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    // Widened before multiplying so the product cannot overflow int; bytes beyond the last row are
    // ignored.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "no frame to write";
        return false;
    }
    std::error_code ec;
    auto parent = std::filesystem::path(file).parent_path();
    // A bare file name has no parent to make; ec keeps a failure from throwing, leaving the write
    // below to report it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + file +
                (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

}  // namespace engine
