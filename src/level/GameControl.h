// The level's switchboard: turns the saved mode, level and vehicle into a playable level,
// converts the player's vehicle between road car, flying car and helicopter, and runs the
// chase mode's cut scene until the briefing is confirmed. Other scripts reach it through
// `inst` and ask it only through the few calls under "What others ask of the level".
#pragma once

#include <array>

#include "level/FlyingScheme.h"
#include "platform/audio.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class GameControl : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<GameControl>& c);

    // Per vehicle (indexed by `vec`) and per level (indexed by `levelno`).
    engine::Array<engine::Object> Roadcars;
    engine::Array<engine::Object> animationplayer;
    engine::Array<engine::Object> flying;
    engine::Array<engine::Object> roadcarpos;
    engine::Array<engine::Object> roadcarpos1;
    engine::Array<engine::Object> roadcarpos2;
    engine::Array<engine::Object> roadanimation;
    engine::Array<engine::Object> flycarpos;
    engine::Array<engine::Object> Levels;
    engine::Array<engine::Object> Levels1;
    engine::Array<engine::Object> Levels2;
    engine::Array<engine::Object> helianimations;
    engine::Array<engine::Object> helicontroller;
    engine::Array<engine::Object> heliTocar;
    engine::Array<engine::Object> flyheliPos;
    engine::Array<engine::Object> chasecarController;
    engine::Array<engine::Object> chasepos;
    engine::Array<engine::Object> camTargetheli;
    engine::Object RoadCam;
    engine::Object flyingcam;
    engine::Object RoadControl;
    engine::Object flyingcontrol;
    engine::Object fading;
    engine::Object player_position;  // found by the tag "Roadcar"
    engine::Object player_pos_obj;   // the start marker "strpos"
    engine::Object flyingbtn;        // the conversion button, with an image
    engine::Object flyingbtnFrame;   // the ring behind it (optional), hidden with it in the chase
    engine::Object heliCam;
    engine::Object flyingcontrolheli;
    engine::Object heliCamTarget;
    engine::Object heliAi;
    engine::Object canvasMain;
    engine::Object aeroIcon;
    engine::Object aeroAi;
    engine::Object carDestroyIcon;
    engine::Object objectivePanel;
    engine::Object chase_carDestroyIcon;
    engine::Object TrafficCars;
    engine::Object theif_car;
    engine::Object Scene_car;
    engine::Object mini_map;
    engine::Object Road_Camera;
    engine::Object Road_canvus_Controls;
    engine::Object Hud_nav_canvas;
    engine::Object Hud_nav_System;
    engine::Object objectivePanel_Mode3;
    engine::Object cutscene_cam;
    engine::Object charac1;
    engine::Object charac2;
    engine::Object charac3;
    engine::Object charac4;
    engine::Object charac5;
    engine::Array<engine::Object> theif_cars;     // by thief slot, 0 to 12
    engine::Array<engine::Object> traffic_cars;   // by thief slot
    engine::Array<engine::Object> cutscene_cars;  // by thief slot
    engine::Array<engine::Object> characters;
    engine::Ref<engine::Image> joybase;
    engine::Ref<engine::Image> joystick;
    engine::Ref<engine::Image> left;
    engine::Ref<engine::Image> right;
    engine::Ref<engine::Image> up;
    engine::Ref<engine::Image> down;
    int32_t vec = 0;
    int32_t levelno = 0;
    int32_t TheifCar_Index = 0;
    int32_t startcharcIndex = 0;
    int32_t pic = 0;
    engine::Ref<engine::Text> total_check_point;
    engine::Ref<engine::Text> totalcarsDestr;
    engine::Ref<engine::Text> totalchasecarcdestroy;
    engine::Array<int32_t> total_point;   // checkpoint goal by level
    engine::Array<int32_t> cardestroy;    // destroyed-car goal by level
    engine::Array<int32_t> chasedestroy;  // thief cars by level
    engine::Sprite heli;
    engine::Sprite aero;
    engine::Ref<engine::AudioSource> clips;
    engine::AudioClip blast;
    engine::Array<engine::Sprite> characSpr;

    static engine::Ref<GameControl> inst;

    void onEnable() override;
    void start() override;

    // What others ask of the level.
    // The chosen vehicle's objects, every kind: road car, helicopter, chase car, flying car.
    std::array<engine::Object, 4> chosenVehicle() const;
    engine::Object chosenHelicopter() const;
    // The level's checkpoint and destroyed-target goals, by level number.
    int32_t checkpointGoal(int32_t level) const;
    int32_t destroyGoal(int32_t level) const;
    int32_t thiefGoal(int32_t level) const;
    // The flying car's control images, to switch between joystick and arrows.
    FlyingScheme flyingScheme() const;

    // Timed calls and buttons.
    void FlyingActive();
    void Fade();
    void Fadeoff();
    void InvokeNxt();
    void InvokeNxt1();
    void InvokeNxt2();
    void InvokeNxt3();
    void FlyingButton();
    void RoadButton();
    void flyconvert();
    void Roadconvert();
    // Chase mode: the cut scene, the switch to play and the briefing's OK.
    engine::Routine Start_CutScene();
    void Start_Mode3();
    void Objective_okBtn();

    // ---- Missile shots and the goal dispatch.
    void ShootingBtn();
    void CanvasDisactive();
    void SmallDistanceRemove();
    void CanvasActive();
    void RigidUncheck();
    void ExplosionSound();
    void ScoreCheck();
    // ----

    // The portrait arrangement of each `pic` (indices into `characSpr`).
    static constexpr int kPortraits[5][5] = {
        {0, 1, 2, 3, 4}, {4, 3, 1, 0, 2}, {0, 4, 2, 3, 1}, {3, 1, 2, 0, 4}, {2, 1, 0, 3, 4}};

  private:
    void drawPortraits();
    void roadStart();
    void placeAtStartAndShowGoals();
    void runCarCameraSetting();
};

}  // namespace game
