// PNG files of frames (automation's "shot") and of images drawn by code.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/files.h"
#include "platform/render.h"

namespace engine {

namespace {
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

// The picture is made in memory and written in one go, so a disk that fills leaves no
// half a PNG behind; the folder must exist (a picture makes no folders).
bool writePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "no frame to write";
        return false;
    }
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, rgba.data(), width * 4)) {
        error = "cannot encode the picture";
        return false;
    }
    return writeWholeFile(file, png, error);
}

}  // namespace engine
