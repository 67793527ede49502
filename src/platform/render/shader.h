// Compiling and linking the renderer's GLSL programs.
//
// Sources are written once in the common subset of GLSL 3.30 core and GLSL ES 3.00; the
// dialect line is prepended here, so a browser build only swaps the header.
#pragma once

#include <string>
#include <string_view>

#include "platform/render/gl.h"

namespace engine::gl {

// The lines every shader starts with on this platform.
std::string_view shaderHeader();

// Compiles and links `name`; 0 and a message naming the shader, the stage and the driver's
// own words when either stage or the link fails.
GLuint compileProgram(const Api& gl, std::string_view name, std::string_view vertexSource,
                      std::string_view fragmentSource, std::string& error);

}  // namespace engine::gl
