# The browser build (emcc): the whole game in one executable, build/web/pursuit.{js,wasm,data}
# beside the page (index.html, page.js). Configure with `cmake --preset web`; scripts/web.sh
# builds the libraries it needs first (scripts/web-deps.sh, into build/web-deps/).
#
# Backend files are chosen by name: `glfw_*.cpp` serve the desktop, `web_*.cpp` the browser.

set(PURSUIT_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH
  "Bullet, SQLite and the header-only libraries built by scripts/web-deps.sh")
if(NOT EXISTS "${PURSUIT_WEB_DEPS}/lib/libbullet.a" OR NOT EXISTS "${PURSUIT_WEB_DEPS}/lib/libsqlite3.a")
  message(FATAL_ERROR "no browser libraries in ${PURSUIT_WEB_DEPS}: run scripts/web-deps.sh first")
endif()

# Every source of the engine and the game, less the desktop's own files.
file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER WEB_SOURCES EXCLUDE REGEX "/glfw_[^/]*\\.cpp$")
list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/app/main\\.cpp$")

# Script errors are C++ exceptions: the browser's own exception handling keeps them cheap.
set(WEB_FLAGS -fwasm-exceptions)

add_executable(pursuit ${WEB_SOURCES})
# Sources compile in batches of eight (cmake/unity.cmake).
option(PURSUIT_WEB_UNITY "Compile the browser build's sources in batches" ON)
if(PURSUIT_WEB_UNITY)
  include(${CMAKE_SOURCE_DIR}/cmake/unity.cmake)
  pursuit_unity(pursuit ${WEB_SOURCES})
endif()
set_target_properties(pursuit PROPERTIES SUFFIX ".js")
target_include_directories(pursuit PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(pursuit SYSTEM PRIVATE ${CMAKE_SOURCE_DIR}/web/compat ${PURSUIT_WEB_DEPS}/include
  ${PURSUIT_WEB_DEPS}/include/bullet)
target_compile_definitions(pursuit PRIVATE GLM_ENABLE_EXPERIMENTAL FMT_HEADER_ONLY
  PURSUIT_CONTENT_DIR="/content" PURSUIT_VERSION="${PROJECT_VERSION}")
# Clang (not GCC, which builds the desktop) also warns of captures used only in a discarded
# `if constexpr` branch, and of the experimental coroutine names the shim above brings in.
target_precompile_headers(pursuit PRIVATE <nlohmann/json.hpp> <fmt/format.h> <glm/glm.hpp>
  <functional> <memory> <string> <unordered_map> <vector>)
target_compile_options(pursuit PRIVATE ${WEB_FLAGS} -Wall -Wextra -Werror
  -Wno-deprecated-experimental-coroutine -Wno-unused-lambda-capture)

# The content folder and the fonts travel in pursuit.data, at the paths the game reads them
# from. The fonts are cut down to the characters the game bakes into its text atlas (the
# glyph set in src/platform/render/font.cpp): a twentieth of their size.
set(WEB_FONT_CHARS "U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026,U+20AC,U+2190-2193,U+2605,U+FFFD")
set(WEB_FONT_DIR /usr/share/fonts/truetype/dejavu)
set(WEB_PRELOAD "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content")
set(WEB_FONTS)
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
  set(cut ${CMAKE_BINARY_DIR}/fonts/${font})
  add_custom_command(OUTPUT ${cut}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND pyftsubset ${WEB_FONT_DIR}/${font} --unicodes=${WEB_FONT_CHARS} "--layout-features=*"
      --output-file=${cut}
    DEPENDS ${WEB_FONT_DIR}/${font} VERBATIM)
  list(APPEND WEB_FONTS ${cut})
  list(APPEND WEB_PRELOAD "SHELL:--preload-file ${cut}@${WEB_FONT_DIR}/${font}")
endforeach()
add_custom_target(web_fonts DEPENDS ${WEB_FONTS})
add_dependencies(pursuit web_fonts)
file(GLOB_RECURSE WEB_CONTENT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
set_property(TARGET pursuit APPEND PROPERTY LINK_DEPENDS ${WEB_CONTENT} ${WEB_FONTS})

target_link_options(pursuit PRIVATE ${WEB_FLAGS}
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=_main,_pursuit_run_script,_pursuit_script_status,_pursuit_widget_rect,_pursuit_bench_frames,_pursuit_frame_ms,_pursuit_saves_release,_pursuit_saves_reload
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS,addRunDependency,removeRunDependency
  -lidbfs.js -lopenal
  ${WEB_PRELOAD})
target_link_libraries(pursuit PRIVATE ${PURSUIT_WEB_DEPS}/lib/libbullet.a
  ${PURSUIT_WEB_DEPS}/lib/libsqlite3.a)

# The served site, build/web/site/: the page, the game and their compressed copies
# (web/site.sh). Servers are given that folder only, never the build folder.
file(GLOB WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js
  ${CMAKE_SOURCE_DIR}/web/*.webmanifest ${CMAKE_SOURCE_DIR}/web/site.sh ${CMAKE_SOURCE_DIR}/web/icons/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/sw.js
  COMMAND ${CMAKE_SOURCE_DIR}/web/site.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS pursuit ${WEB_PAGE} VERBATIM)
add_custom_target(web_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/sw.js)
