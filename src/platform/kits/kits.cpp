/*
 * Registers the kit components and gives game code free functions that reach them by one of three
 * routes: settings held per world, a component on an object passed in, or a component's static
 * instance. The functions hold no state of their own, so what they change lives in those
 * components and settings.
 */
#include "platform/kits.h"

#include "platform/kits/car.h"
#include "platform/kits/flight.h"
#include "platform/kits/heli.h"
#include "platform/kits/nav.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace engine {

void registerKitComponents(Registry& registry) {
    // Makes a repeat call on the same registry do nothing: this name is declared below, so finding
    // it means the kit is already in.
    if (registry.find("CarController")) return;
    // RigidBody stands for the whole physics set: physics is registered here only when that type
    // is still unknown to the registry.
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
    registry.declare<MinimapShape>("MinimapShape");
    registry.declare<Minimap>("Minimap");
}

namespace kits {

void setSteering(World& world, Steering steering) {
    // One choice drives both flags, so at most one is on; a value that is neither Tilt nor Wheel
    // turns both off.
    CarControlSettings::setTiltSteering(world, steering == Steering::Tilt);
    CarControlSettings::setSteeringWheel(world, steering == Steering::Wheel);
}

Steering steering(World& world) {
    return CarControlSettings::steering(world);
}

FlightArrows flightArrows(World& world) {
    return {AeroplaneUserControl::HorizontalInput.in(world),
            AeroplaneUserControl::VerticalInput.in(world)};
}

float& flightCruise(World& world) {
    // Hands back the world's own value by reference, so assigning to the result changes the
    // setting.
    return AeroplaneUserControl::Cruise.in(world);
}

void followRoadCar(Object carCameraRig) {
    carCameraRig.get<CarCamera>()->Camerasetting();
}

void followFlyingCar(Object autoCamRig) {
    autoCamRig.get<AutoCam>()->Flyingcam();
}

void followHelicopter(Object heliCameraRig, Object target) {
    heliCameraRig.get<HeliFollowCamera>()->setTarget(target);
}

void followHelicopter(Object target) {
    HeliFollowCamera::instance.withLabel("HeliFollowCamera.instance")->setTarget(target);
}

void shakeCameras(World& world, float amount, float seconds) {
    world.forEachObject([&](Object o) {
        // Inactive objects are passed over, and so are disabled cameras below, so a camera
        // switched on later does not start with an old kick.
        if (!o.activeInScene()) return;
        if (auto c = o.get<CarCamera>(); c && c->enabled()) c->shake(amount, seconds);
        if (auto c = o.get<AutoCam>(); c && c->enabled()) c->shake(amount, seconds);
        if (auto c = o.get<HeliFollowCamera>(); c && c->enabled()) c->shake(amount, seconds);
    });
}

void spinRotor(Object rotor, float degreesPerSecond) {
    rotor.get<RotorSpinner>().withLabel("rotor's RotorSpinner")->setSpeed(degreesPerSecond);
}

float carTopSpeed(Object car) {
    auto cc = car.get<CarController>();
    // Zero also stands for an object without a CarController.
    return cc ? cc->maxSpeed : 0.0f;
}

bool resetFlyingCar() {
    AeroplaneController* plane = AeroplaneController::inst.get();
    // False tells the caller that there was no plane to reset.
    if (!plane) return false;
    plane->positionreset();
    return true;
}

}  // namespace kits
}  // namespace engine
