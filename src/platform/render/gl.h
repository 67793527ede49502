// The OpenGL entry points the renderer uses, loaded from the context at start. Only calls
// that OpenGL ES 3.0 also has, so the same drawing code can serve a browser build.
#pragma once

#include <GL/glcorearb.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine::gl {

// Resolves one entry point by name in the current context (glfwGetProcAddress or similar).
using GetProc = void* (*)(const char* name);

// The one list of entry points, handed row by row to whatever macro is passed as X. Api expands it
// into its members and Api::load() into the lookups, so a new call needs just one row here and the
// two cannot drift apart. A row holds the function pointer type from glcorearb.h and the name
// without its "gl" prefix, which the loader puts back: Clear is looked up as "glClear". Each row
// is mandatory, since load() fails on a null result. Rows are joined by backslashes, so a line
// comment between them would swallow the rest of the list.
#define PURSUIT_GL_FUNCTIONS(X)                                  \
    X(PFNGLGETSTRINGPROC, GetString)                             \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                         \
    X(PFNGLGETERRORPROC, GetError)                               \
    X(PFNGLVIEWPORTPROC, Viewport)                               \
    X(PFNGLSCISSORPROC, Scissor)                                 \
    X(PFNGLCLEARPROC, Clear)                                     \
    X(PFNGLCLEARCOLORPROC, ClearColor)                           \
    X(PFNGLENABLEPROC, Enable)                                   \
    X(PFNGLDISABLEPROC, Disable)                                 \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                             \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)             \
    X(PFNGLDEPTHMASKPROC, DepthMask)                             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                             \
    X(PFNGLCULLFACEPROC, CullFace)                               \
    X(PFNGLFRONTFACEPROC, FrontFace)                             \
    X(PFNGLCOLORMASKPROC, ColorMask)                             \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                     \
    X(PFNGLREADPIXELSPROC, ReadPixels)                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                         \
    X(PFNGLFINISHPROC, Finish)                                   \
    X(PFNGLCREATESHADERPROC, CreateShader)                       \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)               \
    X(PFNGLDELETESHADERPROC, DeleteShader)                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                             \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                             \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                             \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                             \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                           \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)           \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
    X(PFNGLBUFFERDATAPROC, BufferData)                           \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                     \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)         \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                           \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)         \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)     \
    X(PFNGLGENTEXTURESPROC, GenTextures)                         \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                   \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                   \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                 \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)       \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)           \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                         \
    X(PFNGLREADBUFFERPROC, ReadBuffer)

// One table of entry points per context; the renderer owns it and passes it by reference.
struct Api {
#define PURSUIT_GL_MEMBER(type, name) type name = nullptr;
    // The members stand in list order, which is also the order in which load() fills them. When
    // load() fails on a fresh table, the entries before the missing one are set, while that one
    // and those after it are still null, so no drawing may start from such a table. Calls read
    // like the OpenGL names without the prefix, for example api.Clear(mask).
    PURSUIT_GL_FUNCTIONS(PURSUIT_GL_MEMBER)
#undef PURSUIT_GL_MEMBER

    // Fills every entry point; false with the first missing name in `error`.
    bool load(GetProc getProc, std::string& error);
    // The context's version as major * 10 + minor (33 for 3.3), 0 when unreadable.
    int version() const;
    std::string describe() const;      // vendor, renderer and version strings
    std::string rendererName() const;  // GL_RENDERER alone
};

// A vertex buffer filled afresh every frame (instances, sprites, UI vertices): it grows to
// the largest frame yet, doubling so that growth is rare, and is never shrunk.
struct StreamBuffer {
    GLuint buffer = 0;
    size_t capacity = 0;  // bytes
    // Binds it as the array buffer and writes `bytes` of `data` at its start.
    void upload(const Api& gl, const void* data, size_t bytes);
    template <class T>
    void upload(const Api& gl, const std::vector<T>& items) {
        upload(gl, items.data(), items.size() * sizeof(T));
    }
};

}  // namespace engine::gl
