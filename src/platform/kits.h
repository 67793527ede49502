// The vehicle kits: ready-made vehicles, cameras and controls the game builds on.
//
//   car kit        CarController, CarControls, SteeringWheel, CarCamera, CarControlSettings
//   flight kit     AeroplaneController, AeroplaneUserControl, AutoCam
//   helicopter kit HeliFollowCamera, RotorSpinner
//   navigation HUD Minimap, MinimapMarker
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

#include "platform/kits/car.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/kits/nav.h"
#include "platform/kits/tilt.h"
#include "platform/script.h"

namespace engine {

// Declares every kit script (once; later calls do nothing), and the physics and UI
// components they build on when those are not declared yet.
void registerKitComponents(Registry& registry);

}  // namespace engine
