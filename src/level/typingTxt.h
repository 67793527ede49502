// The briefing's text: types the level's goal (in the chase, a short story first) letter by
// letter in real time, and shows the panel's OK button 4 s after the panel opens.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/script.h"

namespace game {

class typingTxt : public engine::Script {
  public:
    static void describe(engine::ClassBuilder<typingTxt>& c);

    float letterPause = 0.05f;
    engine::AudioClip sound;
    engine::Ref<engine::AudioSource> audio;
    engine::Object okBtn;
    engine::Object okBtn_mode3;

    static constexpr double kOkDelay = 4.0;  // real seconds

    void start() override;
    engine::Routine TypeText();
    engine::Routine ShowOk();

    // The briefing for a mode, a level and that level's goal ("" for a chase level outside
    // 0 to 19).
    static std::string briefing(int mode, int level, int goal);
    const std::string& text() const { return message_; }

  private:
    std::string message_;
};

}  // namespace game
