// The vehicle garage (scene 2): the chosen mode's vehicles one at a time in a ring, their
// four specification bars, price, lock and Buy button, the not-enough-coins panel, a
// rewarded video for 300 coins, the coin total with the social-page bonuses credited, and
// the way on to the level panel with the shown vehicle as the mode's choice.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class vehicleselection : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<vehicleselection>& c);

    engine::Object aero_cars;  // child i is vehicle i of mode 1
    engine::Object heli_cars;
    engine::Object chase_cars;
    engine::Object Lockimg;
    engine::Object buybutton;
    engine::Object plybutton;
    engine::Object truckpriceimg;
    engine::Object enoughcash;
    engine::Object specification;  // child i belongs to vehicle i
    int32_t carcount = 0;          // the vehicle shown
    engine::Ref<engine::Text> truckprice;
    engine::Ref<engine::Text> totalcash;
    engine::Array<int32_t> trucktotalprice;  // price of vehicle i, every mode
    engine::Ref<engine::AudioSource> truckchangesource;
    engine::AudioClip truckchangeclip;
    engine::Ref<engine::AudioSource> clicksource;
    engine::AudioClip clickclip;
    engine::Ref<engine::Image> speedImg;
    engine::Ref<engine::Image> brakeImg;
    engine::Ref<engine::Image> handlingImg;
    engine::Ref<engine::Image> accelImg;
    engine::Array<float> speedVal;
    engine::Array<float> brakeVal;
    engine::Array<float> handlingVal;
    engine::Array<float> accelVal;
    engine::Object Music;
    engine::Ref<engine::ParticleEffect> dustPart;  // played on every change in mode 3

    static engine::Ref<vehicleselection> inst;

    void start() override;

    void NextCar();
    void PreCar();
    void BuyBtn();
    void Not_Now();
    void Next();
    void Back_Button();
    void Rewardedvideo();
    void Lock();
    void Specification(int32_t selectedvehicle);
    void Total_cash();
    void CompleteMethod(bool completed, const std::string& advertiser);

  private:
    engine::Object group() const;  // the current mode's vehicles; missing outside 1 to 3
    void show(int step);
    void click();
};

}  // namespace game
