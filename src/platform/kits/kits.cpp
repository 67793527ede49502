#include "platform/kits.h"

#include "platform/physics.h"
#include "platform/ui.h"

namespace engine {

void registerKitComponents(Registry& registry) {
    if (registry.find("CarController")) return;
    if (!registry.of<RigidBody>()) registerPhysicsComponents(registry);
    registerUiComponents(registry);
    registry.declare<CarController>("CarController");
    registry.declare<CarControls>("CarControls");
    registry.declare<SteeringWheel>("SteeringWheel");
    registry.declare<CarCamera>("CarCamera");
    registry.declare<AeroplaneController>("AeroplaneController");
    registry.declare<AeroplaneUserControl>("AeroplaneUserControl");
    registry.declare<AutoCam>("AutoCam");
    registry.declare<HeliFollowCamera>("HeliFollowCamera");
    registry.declare<RotorSpinner>("RotorSpinner");
    registry.declare<MinimapMarker>("MinimapMarker");
    registry.declare<Minimap>("Minimap");
}

}  // namespace engine
