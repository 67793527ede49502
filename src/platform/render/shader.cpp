/*
 * Turns a vertex and a fragment body into a linked GL program. compileProgram sends each body
 * through compileStage, which puts the platform's dialect header in front and compiles it, then
 * links the two results. On failure the GL objects made so far are deleted, error is filled and 0
 * comes back; on success error is left as it was and the caller owns the program.
 */
#include "platform/render/shader.h"

#include <fmt/format.h>

#include <vector>

namespace engine::gl {

std::string_view shaderHeader() {
#ifdef __EMSCRIPTEN__
    // WebGL 2: the same shaders as OpenGL ES 3.0 ones.
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n";
#else
    return "#version 330 core\n"
           "precision highp float;\n"
           "precision highp int;\n";
#endif
}

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// The driver's message about a shader or program, trimmed.
template <class GetIv, class GetLog>
std::string infoLog(GLuint id, GetIv getiv, GetLog getlog) {
    GLint logLength = 0;
    getiv(id, GL_INFO_LOG_LENGTH, &logLength);
    // One byte more than the driver asks for, at least two, all zero: the text stays terminated
    // even when the reported length is 0 or nothing is written.
    std::vector<char> log(static_cast<size_t>(std::max(logLength, 1)) + 1, '\0');
    getlog(id, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return trimmed(std::string(log.data()));
}

GLuint compileStage(const Api& gl, GLenum stage, std::string_view name, std::string_view body,
                    std::string& error) {
    std::string full(shaderHeader());
    full += body;
    GLuint shader = gl.CreateShader(stage);
    // The pointer reaches into full, so full must outlive the ShaderSource call, which copies the
    // text.
    const char* text = full.c_str();
    auto length = static_cast<GLint>(full.size());
    gl.ShaderSource(shader, 1, &text, &length);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    std::string message = infoLog(shader, gl.GetShaderiv, gl.GetShaderInfoLog);
    gl.DeleteShader(shader);
    error = fmt::format("shader '{}' ({}) does not compile: {}", name,
                        stage == GL_VERTEX_SHADER ? "vertex" : "fragment", message);
    return 0;
}

}  // namespace

GLuint compileProgram(const Api& gl, std::string_view name, std::string_view vertexSource,
                      std::string_view fragmentSource, std::string& error) {
    GLuint vs = compileStage(gl, GL_VERTEX_SHADER, name, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = compileStage(gl, GL_FRAGMENT_SHADER, name, fragmentSource, error);
    if (!fs) {
        gl.DeleteShader(vs);
        return 0;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    // A deleted shader that is still attached lives until its program goes, so neither outcome
    // below has shaders left to free.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    std::string message = infoLog(program, gl.GetProgramiv, gl.GetProgramInfoLog);
    gl.DeleteProgram(program);
    error = fmt::format("shader '{}' does not link: {}", name, message);
    return 0;
}

}  // namespace engine::gl
