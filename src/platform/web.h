// The engine parts only a browser build has (their sources are the web_*.cpp files, which
// only the browser build compiles). The window itself is window.h's, from web_window.cpp.
#pragma once

namespace engine {

class World;

// Feeds the device's orientation (the page's deviceorientation events) to tilt steering and
// tilt flying in `world`, from now until the world ends.
void installDeviceTilt(World& world);

}  // namespace engine
