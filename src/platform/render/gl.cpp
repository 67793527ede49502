/*
 * Fills a table of OpenGL entry points by name, reads the context's identity strings through it,
 * and streams per-frame vertex data into buffers that only grow.
 */
#include "platform/render/gl.h"

#include <algorithm>
#include <cstdio>

namespace engine::gl {

bool Api::load(GetProc getProc, std::string& error) {
#define PURSUIT_GL_LOAD(type, name)                     \
    name = reinterpret_cast<type>(getProc("gl" #name)); \
    if (!name) {                                        \
        error = "the OpenGL driver lacks gl" #name;     \
        return false;                                   \
    }
    // Expands to one lookup per listed function; the first null ends the load, leaving earlier
    // entries set and later ones untouched.
    PURSUIT_GL_FUNCTIONS(PURSUIT_GL_LOAD)
#undef PURSUIT_GL_LOAD
    return true;
}

int Api::version() const {
    if (!GetString) return 0;
    const auto* v = reinterpret_cast<const char*>(GetString(GL_VERSION));
    int major = 0, minor = 0;
    if (v && std::sscanf(v, "OpenGL ES %d.%d", &major, &minor) == 2)
        // OpenGL ES 3.0 (WebGL 2) has everything the renderer takes from 3.3.
        return major >= 3 ? 33 : 0;
    // Desktop strings start with the number, so "4.6.0" fails the ES pattern above and gives 46
    // here.
    if (!v || std::sscanf(v, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

std::string Api::describe() const {
    auto str = [&](GLenum e) {
        const auto* s = reinterpret_cast<const char*>(GetString(e));
        return std::string(s ? s : "?");
    };
    return str(GL_VENDOR) + " / " + str(GL_RENDERER) + " / " + str(GL_VERSION);
}

std::string Api::rendererName() const {
    const auto* s = GetString ? reinterpret_cast<const char*>(GetString(GL_RENDERER)) : nullptr;
    return s ? s : "";
}

void StreamBuffer::upload(const Api& gl, const void* data, size_t bytes) {
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
        // With 1000 bytes held, a request for 1200 allocates 2000, and one for 5000 allocates
        // exactly 5000.
        capacity = std::max(bytes, capacity * 2);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    // Empty data writes nothing, yet the buffer stays bound.
    if (bytes > 0) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace engine::gl
