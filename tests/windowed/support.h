// Shared pieces of the windowed tests: a world on the render fixtures with the render and
// UI components, a windowed session over it at 1280 x 720, and frame read-back helpers.
#pragma once

#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/windowed.h"
#include "platform/world.h"

namespace rendertest {

// A path in the temporary folder that this test process alone uses, so windowed tests run
// side by side (another build's among them) never write over each other's files.
std::filesystem::path scratchPath(const std::string& name);

std::filesystem::path fixtureDir();  // tests/fixtures/render
bool haveDisplay();

// Counts taps for the tap fixture.
class TapRecorder : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<TapRecorder>& c);
    int32_t taps = 0;
    void Tapped() { ++taps; }
};

// Declares what the fixtures use: render and UI components, TapRecorder, sprite names.
std::unique_ptr<engine::World> makeWorld();

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    glm::ivec3 at(int x, int y) const;
};

// A world with a scene loaded and a visible 1280 x 720 window over it, frames of 1/60 s.
class Session {
  public:
    explicit Session(const std::string& scene, int width = 1280, int height = 720);
    engine::World& world() { return *world_; }
    app::WindowedSession& windowed() { return *session_; }
    void frames(int n);
    Frame read();  // draws the current state and reads it back

  private:
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<app::WindowedSession> session_;
};

// Reads a PNG written by the game.
Frame loadPng(const std::string& file);

// "Mostly" that colour channel: above both others by a clear margin.
bool dominant(glm::ivec3 c, int channel, int margin = 50);

}  // namespace rendertest

// Skips a test when there is no display to open a window on (CTest runs it under Xvfb).
#define REQUIRE_DISPLAY()                                                                  \
    do {                                                                                   \
        if (!rendertest::haveDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)"; \
    } while (0)
