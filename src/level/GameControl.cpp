/*
 * Sets a level up for the saved mode and then swaps the player's vehicle between its road,
 * transforming and flying shapes. start reads the level, the mode and the vehicle index vec, and
 * every later step picks its objects from parallel per-vehicle tables with that one index. A
 * change of shape takes two timed steps: a button or timer puts a transformation object where the
 * old shape stood, and a delayed convert step swaps that object for the new shape with its camera
 * and controls. The chase mode starts frozen behind a cut scene and enters play through the
 * objective button.
 */
#include "level/GameControl.h"

#include "level/GoalTest.h"
#include "level/Progress.h"
#include "level/ScriptCalls.h"
#include "platform/kits.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "state/Invokes.h"
#include "state/Keys.h"
#include "state/LogLines.h"
#include "state/Names.h"
#include "state/Tags.h"

namespace game {

namespace logs = state::log;

namespace keys = state::keys;
namespace invokes = state::invokes;
namespace names = state::names;

// Unset until onEnable stores this component; if another GameControl is enabled later, it takes
// the place of the first.
engine::Ref<GameControl> GameControl::inst;

namespace {
// The saved mode is compared with these three values throughout; a value that matches none of them
// sets up no level in start.
constexpr int kRoadAndAir = state::modes::RoadAndAir;
constexpr int kHelicopter = state::modes::Helicopter;
constexpr int kChase = state::modes::Chase;
// One slot number addresses theif_cars, traffic_cars and cutscene_cars together, so all three
// tables must have this length and the same order.
constexpr int kThiefSlots = 13;
constexpr int kLevels = 20;            // per mode; every per-level table has an entry for each
constexpr double kCutScenePass = 5.0;  // real seconds between thief cars
// Vehicles 4 and 7 transform in place, and their flying shape sits 2 units lower.
constexpr float kLowRiderDrop = 2.0f;
bool isLowRider(int vehicle) {
    return vehicle == 7 || vehicle == 4;
}

// Place A at B: A takes B's world position, then its world rotation.
void place(engine::Object a, engine::Object b) {
    a.setPosition(b.position());
    a.setRotation(b.rotation());
}
}  // namespace

// The strings in the required, length and range lists repeat the field names given here, so
// renaming a field means changing it in each list as well. flyingbtnFrame is left out of the
// required list, which is why Start_Mode3 tests it before use.
void GameControl::describe(engine::ClassBuilder<GameControl>& c) {
    c.field("Roadcars", &GameControl::Roadcars)
        .field("animationplayer", &GameControl::animationplayer)
        .field("flying", &GameControl::flying)
        .field("roadcarpos", &GameControl::roadcarpos)
        .field("roadcarpos1", &GameControl::roadcarpos1)
        .field("roadcarpos2", &GameControl::roadcarpos2)
        .field("roadanimation", &GameControl::roadanimation)
        .field("flycarpos", &GameControl::flycarpos)
        .field("Levels", &GameControl::Levels)
        .field("Levels1", &GameControl::Levels1)
        .field("Levels2", &GameControl::Levels2)
        .field("helianimations", &GameControl::helianimations)
        .field("helicontroller", &GameControl::helicontroller)
        .field("heliTocar", &GameControl::heliTocar)
        .field("flyheliPos", &GameControl::flyheliPos)
        .field("chasecarController", &GameControl::chasecarController)
        .field("chasepos", &GameControl::chasepos)
        .field("camTargetheli", &GameControl::camTargetheli)
        .field("RoadCam", &GameControl::RoadCam)
        .field("flyingcam", &GameControl::flyingcam)
        .field("RoadControl", &GameControl::RoadControl)
        .field("flyingcontrol", &GameControl::flyingcontrol)
        .field("fading", &GameControl::fading)
        .field("player_position", &GameControl::player_position)
        .field("player_pos_obj", &GameControl::player_pos_obj)
        .field("flyingbtn", &GameControl::flyingbtn)
        .field("flyingbtnFrame", &GameControl::flyingbtnFrame)
        .field("heliCam", &GameControl::heliCam)
        .field("flyingcontrolheli", &GameControl::flyingcontrolheli)
        .field("heliCamTarget", &GameControl::heliCamTarget)
        .field("heliAi", &GameControl::heliAi)
        .field("canvasMain", &GameControl::canvasMain)
        .field("aeroIcon", &GameControl::aeroIcon)
        .field("aeroAi", &GameControl::aeroAi)
        .field("carDestroyIcon", &GameControl::carDestroyIcon)
        .field("objectivePanel", &GameControl::objectivePanel)
        .field("chase_carDestroyIcon", &GameControl::chase_carDestroyIcon)
        .field("TrafficCars", &GameControl::TrafficCars)
        .field("theif_car", &GameControl::theif_car)
        .field("Scene_car", &GameControl::Scene_car)
        .field("mini_map", &GameControl::mini_map)
        .field("Road_Camera", &GameControl::Road_Camera)
        .field("Road_canvus_Controls", &GameControl::Road_canvus_Controls)
        .field("Hud_nav_canvas", &GameControl::Hud_nav_canvas)
        .field("Hud_nav_System", &GameControl::Hud_nav_System)
        .field("objectivePanel_Mode3", &GameControl::objectivePanel_Mode3)
        .field("cutscene_cam", &GameControl::cutscene_cam)
        .field("charac1", &GameControl::charac1)
        .field("charac2", &GameControl::charac2)
        .field("charac3", &GameControl::charac3)
        .field("charac4", &GameControl::charac4)
        .field("charac5", &GameControl::charac5)
        .field("theif_cars", &GameControl::theif_cars)
        .field("traffic_cars", &GameControl::traffic_cars)
        .field("cutscene_cars", &GameControl::cutscene_cars)
        .field("characters", &GameControl::characters)
        .field("joybase", &GameControl::joybase)
        .field("joystick", &GameControl::joystick)
        .field("left", &GameControl::left)
        .field("right", &GameControl::right)
        .field("up", &GameControl::up)
        .field("down", &GameControl::down)
        .field("vec", &GameControl::vec)
        .field("levelno", &GameControl::levelno)
        .field("TheifCar_Index", &GameControl::TheifCar_Index)
        .field("startcharcIndex", &GameControl::startcharcIndex)
        .field("pic", &GameControl::pic)
        .field("total_check_point", &GameControl::total_check_point)
        .field("totalcarsDestr", &GameControl::totalcarsDestr)
        .field("totalchasecarcdestroy", &GameControl::totalchasecarcdestroy)
        .field("total_point", &GameControl::total_point)
        .field("cardestroy", &GameControl::cardestroy)
        .field("chasedestroy", &GameControl::chasedestroy)
        .field("heli", &GameControl::heli)
        .field("aero", &GameControl::aero)
        .field("clips", &GameControl::clips)
        .field("blast", &GameControl::blast)
        .field("characSpr", &GameControl::characSpr)
        .staticField("inst", &GameControl::inst)
        .op("FlyingActive", &GameControl::FlyingActive)
        .op("Fade", &GameControl::Fade)
        .op("Fadeoff", &GameControl::Fadeoff)
        .op("InvokeNxt", &GameControl::InvokeNxt)
        .op("InvokeNxt1", &GameControl::InvokeNxt1)
        .op("InvokeNxt2", &GameControl::InvokeNxt2)
        .op("InvokeNxt3", &GameControl::InvokeNxt3)
        .op("FlyingButton", &GameControl::FlyingButton)
        .op("RoadButton", &GameControl::RoadButton)
        .op("flyconvert", &GameControl::flyconvert)
        .op("Roadconvert", &GameControl::Roadconvert)
        .op("Start_CutScene", &GameControl::Start_CutScene)
        .op("Start_Mode3", &GameControl::Start_Mode3)
        .op("Objective_okBtn", &GameControl::Objective_okBtn)
        // ---- Missile shots and the goal dispatch.
        .op("ShootingBtn", &GameControl::ShootingBtn)
        .op("CanvasDisactive", &GameControl::CanvasDisactive)
        .op("SmallDistanceRemove", &GameControl::SmallDistanceRemove)
        .op("CanvasActive", &GameControl::CanvasActive)
        .op("RigidUncheck", &GameControl::RigidUncheck)
        .op("ExplosionSound", &GameControl::ExplosionSound)
        .op("ScoreCheck", &GameControl::ScoreCheck)
        // ----
        // The cut scene needs a free thief slot for every thief car a level asks for.
        .check([](const GameControl& gc) -> std::string {
            // A used slot never becomes free again, so a goal above the slot count could not be
            // met. With a goal of 14, the 13 slots fill, and after that each draw repeats its pass
            // without end. A goal of 0 is allowed and brings in no thief car.
            for (int i = 0; i < gc.chasedestroy.size(); ++i) {
                int32_t goal = gc.chasedestroy[i];
                if (goal < 0 || goal > kThiefSlots)
                    return "chasedestroy[" + std::to_string(i) + "] must be from 0 to " +
                           std::to_string(kThiefSlots) + " (it is " + std::to_string(goal) + ")";
            }
            return {};
        })
        // What a level needs in play, in every mode: the City holds all three.
        .required({"Roadcars",
                   "animationplayer",
                   "flying",
                   "roadcarpos",
                   "roadcarpos1",
                   "roadanimation",
                   "flycarpos",
                   "helianimations",
                   "helicontroller",
                   "heliTocar",
                   "flyheliPos",
                   "chasecarController",
                   "camTargetheli",
                   "Levels",
                   "Levels1",
                   "Levels2",
                   "theif_cars",
                   "traffic_cars",
                   "cutscene_cars",
                   "RoadCam",
                   "flyingcam",
                   "RoadControl",
                   "flyingcontrol",
                   "fading",
                   "flyingbtn",
                   "heliCam",
                   "flyingcontrolheli",
                   "heliCamTarget",
                   "heliAi",
                   "canvasMain",
                   "aeroIcon",
                   "aeroAi",
                   "carDestroyIcon",
                   "objectivePanel",
                   "chase_carDestroyIcon",
                   "TrafficCars",
                   "theif_car",
                   "Scene_car",
                   "Road_Camera",
                   "Road_canvus_Controls",
                   "Hud_nav_canvas",
                   "Hud_nav_System",
                   "objectivePanel_Mode3",
                   "cutscene_cam",
                   "charac1",
                   "charac2",
                   "charac3",
                   "charac4",
                   "charac5",
                   "total_check_point",
                   "totalcarsDestr",
                   "totalchasecarcdestroy",
                   "characSpr"})
        .length("Levels", kLevels)
        .length("Levels1", kLevels)
        .length("Levels2", kLevels)
        .length("total_point", kLevels)
        .length("cardestroy", kLevels)
        .length("chasedestroy", kLevels)
        .length("theif_cars", kThiefSlots)
        .length("traffic_cars", kThiefSlots)
        .length("cutscene_cars", kThiefSlots)
        .length("characSpr", 5)
        .range("total_point", 0, 1000)
        .range("cardestroy", 0, 1000)
        .require(
            [](const engine::Component& component) -> std::string {
                // Every per-vehicle table has an entry for each vehicle.
                const auto& gc = static_cast<const GameControl&>(component);
                // All these tables are indexed by the same vec as Roadcars, so a shorter one would
                // be read past its end for the last vehicles. Add any new per-vehicle table here
                // too.
                const std::pair<const char*, int> tables[] = {
                    {"animationplayer", gc.animationplayer.size()},
                    {"flying", gc.flying.size()},
                    {"roadcarpos", gc.roadcarpos.size()},
                    {"roadcarpos1", gc.roadcarpos1.size()},
                    {"roadanimation", gc.roadanimation.size()},
                    {"flycarpos", gc.flycarpos.size()},
                    {"helianimations", gc.helianimations.size()},
                    {"helicontroller", gc.helicontroller.size()},
                    {"heliTocar", gc.heliTocar.size()},
                    {"flyheliPos", gc.flyheliPos.size()},
                    {"chasecarController", gc.chasecarController.size()},
                    {"camTargetheli", gc.camTargetheli.size()}};
                // The first mismatch is the one reported. With 8 road cars and 7 flying shapes the
                // message reads "flying has 7 entries, one a vehicle needs 8".
                for (auto [name, size] : tables)
                    if (size != gc.Roadcars.size())
                        return std::string(name) + " has " + std::to_string(size) +
                               " entries, one a vehicle needs " +
                               std::to_string(gc.Roadcars.size());
                return {};
            },
            false);
}

// Registered before any script of the scene starts: the pickups and the briefing read
// the level's goals through it in their start-up.
void GameControl::onEnable() {
    inst = engine::Ref<GameControl>(&world(), id());
}

// levelno and vec must be set before roadStart or the cut scene runs, since both index tables with
// them. The level number counts from 0 and must stay below kLevels. The road and helicopter modes
// go straight into play, while the chase mode prepares its cut scene and leaves the rest of the
// setup to Start_Mode3.
void GameControl::start() {
    auto& prefs = world().prefs();
    drawPortraits();
    levelno = prefs.getInt(keys::Levels);
    int mode = prefs.getInt(keys::Mode);
    if (mode == kRoadAndAir) {
        // Each mode keeps its chosen vehicle under its own key, but the number means the same row
        // in all the per-vehicle tables.
        vec = prefs.getInt(keys::AeroCars);
        world().setTimeScale(1);
        flyingbtn.get<engine::Image>()->sprite = aero;
        aeroAi.setActive(true);
        Levels[levelno].setActive(true);
        RoadControl.setActive(true);
        aeroIcon.setActive(true);
        roadStart();
    } else if (mode == kHelicopter) {
        vec = prefs.getInt(keys::HeliCars);
        world().setTimeScale(1);
        objectivePanel.setActive(true);
        flyingbtn.get<engine::Image>()->sprite = heli;
        heliAi.setActive(true);
        Levels1[levelno].setActive(true);
        carDestroyIcon.setActive(true);
        roadStart();
    } else if (mode == kChase) {
        vec = prefs.getInt(keys::ChaseCars);
        // Holds the game still behind the cut scene and the objective panel; Start_Mode3 sets the
        // scale back to 1. Whatever must go on during this time has to run on real time.
        world().setTimeScale(0);
        cutscene_cam.setActive(true);
        Scene_car.setActive(true);
        objectivePanel_Mode3.setActive(true);
        // These four are switched back on in two places: the camera and the road controls by
        // Start_Mode3, the two navigation objects by Objective_okBtn after it. Calling Start_Mode3
        // alone would leave the navigation off.
        Road_Camera.setActive(false);
        Road_canvus_Controls.setActive(false);
        Hud_nav_canvas.setActive(false);
        Hud_nav_System.setActive(false);
        Levels2[levelno].setActive(true);
        Fade();
        startRoutine(Start_CutScene());
    }
}

// Gives every body of the chosen vehicle in the order road car, helicopter, chase car, flying car,
// whatever the mode, so a caller must check for itself which of them is active.
std::array<engine::Object, 4> GameControl::chosenVehicle() const {
    return {Roadcars[vec], helicontroller[vec], chasecarController[vec], flying[vec]};
}

engine::Object GameControl::chosenHelicopter() const {
    return helicontroller[vec];
}

// The level is a parameter because levelno holds the saved level only once start has run, and
// other scripts ask for goals during their own start-up. The same holds for the two goals below;
// all three expect a level from 0 to 19.
int32_t GameControl::checkpointGoal(int32_t level) const {
    return total_point[level];
}

int32_t GameControl::destroyGoal(int32_t level) const {
    return cardestroy[level];
}

// The same figure also sets how many thief cars Start_CutScene brings into the city, so the goal
// and the supply of cars change together.
int32_t GameControl::thiefGoal(int32_t level) const {
    return chasedestroy[level];
}

// The values fill the fields of FlyingScheme in the order they are declared there. All six have
// the same type, so swapping two would still compile and would show or hide the wrong images.
FlyingScheme GameControl::flyingScheme() const {
    return {joybase, joystick, left, right, up, down};
}

// Draws one of five rows of kPortraits; each row says which sprite goes to which portrait. If the
// row drawn begins with 3, charac1 shows characSpr[3]. Entries must be from 0 to 4, the indices
// characSpr has.
void GameControl::drawPortraits() {
    pic = world().random().range(0, 5);
    const int* row = kPortraits[pic];
    engine::Object portraits[] = {charac1, charac2, charac3, charac4, charac5};
    for (int i = 0; i < 5; ++i) portraits[i].get<engine::Image>()->sprite = characSpr[row[i]];
}

// Points the road camera at the player's vehicle. Each caller switches the vehicle on first, and
// Roadconvert and Start_Mode3 also switch the camera on first; keep that order when adding a call.
void GameControl::runCarCameraSetting() {
    engine::kits::followRoadCar(find(names::RoadCamera).withLabel("RoadCamera"));
}

// The road car at the start marker, with its camera, and the level's goals on the HUD.
void GameControl::roadStart() {
    // The car goes on before the placing step, which finds the vehicle by its tag and not through
    // vec.
    Roadcars[vec].setActive(true);
    runCarCameraSetting();
    flyingcontrol.setActive(false);
    placeAtStartAndShowGoals();
    Progress::resetDestroyed(world());
    invoke(invokes::FlyingActive, invokes::delay::FlyingActive);
}

// Shared by roadStart and Start_Mode3, which use different vehicles; looking the vehicle up by tag
// lets one routine place either. Both player fields are overwritten here, so values set on them in
// the scene do not last.
void GameControl::placeAtStartAndShowGoals() {
    player_position = findWithTag(state::tags::Roadcar).withLabel("player_position");
    player_pos_obj = find(names::StartMarker).withLabel("player_pos_obj");
    place(player_position, player_pos_obj);
    // All three goals are written whatever the mode; which counter the player sees depends on the
    // icon that start or Start_Mode3 switches on. These are the targets, not the progress towards
    // them.
    total_check_point->text = std::to_string(total_point[levelno]);
    totalcarsDestr->text = std::to_string(cardestroy[levelno]);
    totalchasecarcdestroy->text = std::to_string(chasedestroy[levelno]);
}

// Mode 2 turns the road car into the helicopter by itself, without the fade.
void GameControl::FlyingActive() {
    // Both roadStart and Start_Mode3 schedule this step, so the test belongs here: in the other
    // two modes the timer fires and nothing changes.
    if (world().prefs().getInt(keys::Mode) != kHelicopter) return;
    // The animation takes its pose from the marker before the car is switched off, and flyconvert
    // later reads the pose back from the animation, so the helicopter appears where the
    // transformation ended.
    place(helianimations[vec], roadcarpos1[vec]);
    RoadControl.setActive(false);
    Roadcars[vec].setActive(false);
    helianimations[vec].setActive(true);
    invoke(invokes::FlyConvert, invokes::delay::FlyConvert);
}

// Besides showing the overlay, each call switches aeroAi off. It is switched on in start, in the
// road and air mode, so there it lasts until the first fade.
void GameControl::Fade() {
    fading.setActive(true);
    aeroAi.setActive(false);
}

void GameControl::Fadeoff() {
    fading.setActive(false);
}

// The first of four like steps that each show the next portrait and hide the one before.
// Start_CutScene reads which portraits are active to decide what to schedule, so the active flags
// are the sequence's state and no counter is kept.
void GameControl::InvokeNxt() {
    charac2.setActive(true);
    charac1.setActive(false);
}

void GameControl::InvokeNxt1() {
    charac3.setActive(true);
    charac2.setActive(false);
}

void GameControl::InvokeNxt2() {
    charac4.setActive(true);
    charac3.setActive(false);
}

void GameControl::InvokeNxt3() {
    charac5.setActive(true);
    charac4.setActive(false);
}

// Road to air: the car goes off and its transformation plays where the car stood.
void GameControl::FlyingButton() {
    // The chase mode matches neither block, so the button does nothing there. The mode is read
    // afresh from the preferences each time, as in the other conversion steps.
    auto& prefs = world().prefs();
    if (prefs.getInt(keys::Mode) == kRoadAndAir) {
        // Vehicles 4 and 7 start the animation at the pose of the car itself; the others use their
        // own roadcarpos marker. With vec 7 the pose comes from Roadcars[7], with vec 2 from
        // roadcarpos[2].
        if (isLowRider(vec)) {
            place(animationplayer[vec], Roadcars[vec]);
        } else {
            world().log().line(logs::IsOk);
            place(animationplayer[vec], roadcarpos[vec]);
        }
        Roadcars[vec].setActive(false);
        animationplayer[vec].setActive(true);
        // Three separate timers: the swap to the flying shape, the overlay on, the overlay off.
        // Nothing links them but their delays, so changing one delay can change their order.
        invoke(invokes::FlyConvert, invokes::delay::FlyConvert);
        invoke(invokes::Fade, invokes::delay::Fade);
        invoke(invokes::FadeOff, invokes::delay::FadeOffAfterFlying);
    }
    if (prefs.getInt(keys::Mode) == kHelicopter) {
        world().log().line(logs::IsOk2);
        place(helianimations[vec], roadcarpos1[vec]);
        Roadcars[vec].setActive(false);
        helianimations[vec].setActive(true);
        invoke(invokes::FlyConvert, invokes::delay::FlyConvert);
        invoke(invokes::Fade, invokes::delay::Fade);
        invoke(invokes::FadeOff, invokes::delay::FadeOffAfterFlying);
    }
}

// The flying shape replaces the finished transformation, with its camera and controls.
void GameControl::flyconvert() {
    auto& prefs = world().prefs();
    if (prefs.getInt(keys::Mode) == kRoadAndAir) {
        // The pose must be read from the animation, as the car has been off since the
        // transformation began. For vehicle 4 an animation at height 10 puts the flying shape at
        // 8; for vehicle 2 it stays at 10.
        glm::vec3 at = animationplayer[vec].position();
        if (isLowRider(vec)) at.y -= kLowRiderDrop;
        flying[vec].setPosition(at);
        flying[vec].setRotation(animationplayer[vec].rotation());
        animationplayer[vec].setActive(false);
        flying[vec].setActive(true);
        flyingcam.setActive(true);
        RoadCam.setActive(false);
        RoadControl.setActive(false);
        flyingcontrol.setActive(true);
        // 0 shows the joystick and 1 the arrows; any other saved value leaves the images as they
        // are.
        int scheme = prefs.getInt(keys::Control);
        if (scheme == 0 || scheme == 1) {
            flyingScheme().show(scheme == 0);
        }
        engine::kits::followFlyingCar(
            find(names::FlyingCameraRig).withLabel("MultipurposeCameraRig"));
    }
    if (prefs.getInt(keys::Mode) == kHelicopter) {
        world().log().line(isLowRider(vec) ? logs::LowRider : logs::TallVehicle);
        // The same height correction as for the flying car, because the helicopter animation of a
        // low rider also sits 2 units above its flying shape.
        glm::vec3 at = helianimations[vec].position();
        if (isLowRider(vec)) at.y -= kLowRiderDrop;
        helicontroller[vec].setPosition(at);
        helicontroller[vec].setRotation(helianimations[vec].rotation());
        helianimations[vec].setActive(false);
        helicontroller[vec].setActive(true);
        RoadCam.setActive(false);
        heliCam.setActive(true);
        engine::kits::followHelicopter(heliCamTarget, camTargetheli[vec]);
        flyingcontrolheli.setActive(true);
        RoadControl.setActive(false);
    }
}

// Air to road: the flying shape goes off and the landing transformation plays.
void GameControl::RoadButton() {
    // The way back has no low-rider case: each vehicle's landing animation starts from its own
    // marker, flycarpos or flyheliPos, so any height difference has to be in the marker's placing.
    auto& prefs = world().prefs();
    if (prefs.getInt(keys::Mode) == kRoadAndAir) {
        place(roadanimation[vec], flycarpos[vec]);
        // The flying camera and controls are left on during the landing animation; Roadconvert
        // swaps them once the road car is back.
        flying[vec].setActive(false);
        roadanimation[vec].setActive(true);
        invoke(invokes::RoadConvert, invokes::delay::RoadConvert);
        invoke(invokes::Fade, invokes::delay::Fade);
        invoke(invokes::FadeOff, invokes::delay::FadeOffAfterRoad);
    }
    if (prefs.getInt(keys::Mode) == kHelicopter) {
        place(heliTocar[vec], flyheliPos[vec]);
        helicontroller[vec].setActive(false);
        heliTocar[vec].setActive(true);
        invoke(invokes::RoadConvert, invokes::delay::RoadConvert);
        invoke(invokes::Fade, invokes::delay::Fade);
        invoke(invokes::FadeOff, invokes::delay::FadeOffAfterRoad);
    }
}

// Undoes flyconvert: the road car takes the pose where the landing animation stands, before that
// animation is switched off, and the road camera and controls replace the flying ones. No height
// is corrected here.
void GameControl::Roadconvert() {
    auto& prefs = world().prefs();
    if (prefs.getInt(keys::Mode) == kRoadAndAir) {
        place(Roadcars[vec], roadanimation[vec]);
        roadanimation[vec].setActive(false);
        Roadcars[vec].setActive(true);
        flyingcam.setActive(false);
        RoadCam.setActive(true);
        RoadControl.setActive(true);
        flyingcontrol.setActive(false);
        // The road camera was off during the flight, so it is set to follow the car again after it
        // has been switched back on at its new place.
        runCarCameraSetting();
    }
    if (prefs.getInt(keys::Mode) == kHelicopter) {
        place(Roadcars[vec], heliTocar[vec]);
        heliTocar[vec].setActive(false);
        Roadcars[vec].setActive(true);
        heliCam.setActive(false);
        RoadCam.setActive(true);
        RoadControl.setActive(true);
        flyingcontrolheli.setActive(false);
        runCarCameraSetting();
    }
}

// Chase cut scene, on real time while the game stands paused: the portraits step on and
// one thief car comes into the city in place of a traffic car every 5 s. A slot drawn
// twice does not count, and the pass is repeated.
engine::Routine GameControl::Start_CutScene() {
    // Counts the thief cars brought in, not the times round the loop, since a rejected draw takes
    // its count back.
    int pass = 0;
    for (;;) {
        // With a goal of 2 and a repeated slot on the second draw, pass goes 0, 1, back to 0, 1,
        // then 2, and the routine ends after three waits, 15 real seconds. With a goal of 0 it
        // ends at once, before any portrait is touched.
        if (pass > chasedestroy[levelno] - 1) co_return;
        // The portraits are handled before the slot is drawn, so they move on even in a pass whose
        // draw is rejected.
        if (charac4.activeSelf() && !charac5.activeSelf()) {
            world().log().line(logs::PortraitFifth);
            invoke(invokes::InvokeNxt3, invokes::delay::CutScenePortrait);
        }
        if (charac3.activeSelf() && !charac4.activeSelf()) {
            world().log().line(logs::PortraitFourth);
            invoke(invokes::InvokeNxt2, invokes::delay::CutScenePortrait);
        }
        if (charac2.activeSelf() && !charac3.activeSelf()) {
            world().log().line(logs::PortraitThird);
            invoke(invokes::InvokeNxt1, invokes::delay::CutScenePortrait);
        }
        if (charac1.activeSelf() && !charac2.activeSelf()) {
            world().log().line(logs::PortraitSecond);
            invoke(invokes::InvokeNxt, invokes::delay::CutScenePortrait);
        }
        // Stands after the test on charac1, so a portrait switched on here is not scheduled to
        // give way until the next pass. Moved above that test, it would be scheduled away in the
        // same pass.
        if (!charac1.activeSelf() && !charac2.activeSelf()) {
            world().log().line(logs::PortraitFirst);
            charac1.setActive(true);
        }
        int slot = world().random().range(0, kThiefSlots);
        // Set before the slot is tested, so it holds the last slot drawn, even when that draw
        // brought in no car.
        TheifCar_Index = slot;
        // A slot is taken while its car is in the city, and for good once its car is
        // busted (wrecked, then removed): drawing it again repeats the pass.
        engine::Object thief = theif_cars[slot];
        // An empty slot counts as taken too. Taking one from pass here cancels the increment after
        // the wait, so the count stays the same and a new slot is drawn 5 seconds later.
        if (!thief || thief.activeInScene() || thief.compareTag(state::tags::DoNotDestroy)) {
            --pass;
        } else {
            thief.setActive(true);
            traffic_cars[slot].setActive(false);
            cutscene_cars[slot].setActive(true);
        }
        // A wait on game time would never end while the scale is 0. Start_Mode3 does not stop this
        // routine, so if the player starts early, the remaining thief cars still come in during
        // play.
        co_await engine::waitRealSeconds(kCutScenePass);
        ++pass;
    }
}

// Brings the chase from the frozen cut scene into play. The chase car must be on before the camera
// is set and before placeAtStartAndShowGoals looks for the tagged vehicle.
void GameControl::Start_Mode3() {
    world().setTimeScale(1);
    Scene_car.setActive(false);
    cutscene_cam.setActive(false);
    Road_Camera.setActive(true);
    Road_canvus_Controls.setActive(true);
    flyingbtn.setActive(false);
    if (flyingbtnFrame) flyingbtnFrame.setActive(false);  // the button's ring goes with it
    RoadControl.setActive(true);
    chasecarController[vec].setActive(true);
    TrafficCars.setActive(true);
    theif_car.setActive(true);
    chase_carDestroyIcon.setActive(true);
    runCarCameraSetting();
    flyingcontrol.setActive(false);
    placeAtStartAndShowGoals();
    Progress::resetDestroyed(world());
    invoke(invokes::FlyingActive, invokes::delay::FlyingActive);
}

// In the chase mode this button is what starts play; in the other modes play is already running
// and it just shows the overlay. Both ways end in the same timed Fadeoff.
void GameControl::Objective_okBtn() {
    if (world().prefs().getInt(keys::Mode) == kChase) {
        Start_Mode3();
        Hud_nav_canvas.setActive(true);
        Hud_nav_System.setActive(true);
        // Off and on again restarts the overlay's fade.
        fading.setActive(false);
        fading.setActive(true);
    } else {
        Fade();
    }
    invoke(invokes::FadeOff, invokes::delay::FadeOffAfterObjective);
}

// ---- Missile shots and the goal dispatch. The launcher is reached by its class name,
// whatever folder it lives in; the goal test through its interface.

namespace {
// This name and the operation names passed with it are matched as text, so they must keep the
// exact spelling used by the launcher, "MissleFiring" included; the compiler will not notice a
// difference.
constexpr std::string_view kLauncher = "distancecheckingAi";
}  // namespace

// Goes to the chosen vehicle's helicopter without looking at the mode.
void GameControl::ShootingBtn() {
    calls::callOn(world(), helicontroller[vec], kLauncher, "MissleFiring");
}

void GameControl::CanvasDisactive() {
    canvasMain.setActive(false);
}

void GameControl::SmallDistanceRemove() {
    calls::callOn(world(), helicontroller[vec], kLauncher, "ClearTarget");
}

void GameControl::CanvasActive() {
    canvasMain.setActive(true);
}

// A kinematic body is not moved by forces or gravity; clearing the flag hands the helicopter over
// to the physics.
void GameControl::RigidUncheck() {
    helicontroller[vec]
        .get<engine::RigidBody>()
        .withLabel("helicopter's body")
        ->setKinematic(false);
}

void GameControl::ExplosionSound() {
    clips->playOneShot(blast);
}

// The goal test sits on the vehicle itself, so the right body has to be picked first: the chase
// car in the chase mode, the helicopter in either of the others.
void GameControl::ScoreCheck() {
    engine::Object holder = world().prefs().getInt(keys::Mode) == kChase
                                ? chasecarController[vec].withLabel("chase car")
                                : helicontroller[vec].withLabel("helicopter");
    holder.get<GoalTest>().withLabel("goal test")->CheckDestroy();
}
// ----

}  // namespace game
