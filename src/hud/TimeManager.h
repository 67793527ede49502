// The level clock: the level's allowed time from two fixed tables, counted down on game
// time and shown as 0M:SS; when it runs out the level ends as out of time.
#pragma once

#include "platform/script.h"
#include "platform/ui.h"

namespace game {

class TimeManager : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<TimeManager>& c);

    int32_t level = 0;  // index into the time tables
    int32_t mins = 0;   // whole minutes left
    float secs = 0;     // seconds left within the current minute
    engine::Ref<engine::Text> timetext;

    // Minutes and seconds allowed by each table entry.
    static constexpr int kEntries = 10;
    static constexpr int kMinutes[kEntries] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 3};
    static constexpr int kSeconds[kEntries] = {48, 10, 30, 30, 20, 10, 10, 40, 59, 20};

    void start() override;
    void update() override;
    void Gametime();

    // Game seconds the level allows in all, and those left now (0 once run out): a minute
    // lasts 58 s, the first one the table's seconds less one.
    float secondsAllowed() const { return allowed_; }
    float secondsLeft() const;

  private:
    float allowed_ = 0;
};

}  // namespace game
