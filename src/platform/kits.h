// The vehicle kits: ready-made vehicles, cameras and controls the game builds on. Scenes
// name the kit scripts below; the game itself uses only what this header declares (their
// definitions live in platform/kits/ and are the kits' own).
//
//   car kit        CarController, CarControls, SteeringWheel, CarCamera, CarControlSettings
//   flight kit     AeroplaneController, AeroplaneUserControl, AutoCam
//   helicopter kit HeliFollowCamera, RotorSpinner
//   navigation HUD Minimap, MinimapMarker, MinimapShape
//   device tilt    DeviceTilt, TiltSensor (fed by a phone build; level on the desktop)
//
// Virtual joystick: the UI's Joystick widget is the kit. A Joystick whose horizontalAxis is
// "Horizontal" and verticalAxis "Vertical" (or "Mouse X" / "Mouse Y" for the flying car's
// stick) writes those axes, -1..1, every frame it is held and 0 once let go; scripts read
// them with World::input().axis(...). Scene recipe (reference 1920 x 1080, bottom left):
//   { "name": "Joystick", "components": [
//       { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [0, 0],
//           "pivot": [0.5, 0.5], "position": [260, 260], "size": [360, 360] } },
//       { "type": "Image", "fields": { "sprite": "joystick_base" } },
//       { "type": "Joystick", "fields": { "horizontalAxis": "Horizontal",
//           "verticalAxis": "Vertical", "deadZone": 0.1, "handle": "Knob" } } ],
//     "children": [ { "name": "Knob", "components": [
//       { "type": "RectTransform", "fields": { "size": [150, 150] } },
//       { "type": "Image", "fields": { "sprite": "joystick_knob", "raycastTarget": false } } ] } ]
//       }
#pragma once

#include "platform/objects.h"
#include "platform/script.h"

namespace engine {

class World;

// Declares every kit script (once; later calls do nothing), and the physics and UI
// components they build on when those are not declared yet.
void registerKitComponents(Registry& registry);

// What the game asks of the kits. The kit scripts themselves are declared by name, filled
// from the scene and driven by the runtime; the game reaches them only through these.
namespace kits {

// The road car's steering scheme, one per world and kept for the run (not stored).
enum class Steering { Buttons, Wheel, Tilt };
void setSteering(World& world, Steering steering);
Steering steering(World& world);

// The flight kit's two arrow-button inputs of a world, -1..1; the game's arrows write them.
struct FlightArrows {
    float& horizontal;
    float& vertical;
};
FlightArrows flightArrows(World& world);

// The flying car's cruise setting of a world, 0..1: 0 asks for its slowest cruising speed,
// 1 for its top speed. The game's speed slider writes it; the throttle keys move it.
float& flightCruise(World& world);

// The cameras: the CarCamera rig goes behind the car tagged "Roadcar", the AutoCam rig
// after its target tag's flying car, the helicopter camera after `target`.
void followRoadCar(Object carCameraRig);
void followFlyingCar(Object autoCamRig);
void followHelicopter(Object heliCameraRig, Object target);
// The live helicopter camera (the one enabled last) after `target`; a script error when none.
void followHelicopter(Object target);

// Every live kit camera (car, flying car, helicopter) kicked by up to `amount` metres, the
// kick decaying to nothing over `seconds`: a ram or a strike felt. Cameras not live are left.
void shakeCameras(World& world, float amount, float seconds);

// The RotorSpinner on `rotor` at that many degrees a second (clamped to 0..3000).
void spinRotor(Object rotor, float degreesPerSecond);

// The top speed, m/s, of the CarController on `car` (0 when it has none), for a driver that
// plans its way.
float carTopSpeed(Object car);

// The flying car being flown (if any) lifted by its reset height; false when none flies.
bool resetFlyingCar();

}  // namespace kits
}  // namespace engine
