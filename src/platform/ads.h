// The advertising service. The built-in service is a local simulator with no network
// traffic: banners are placeholders at their position, an interstitial is a full-screen
// overlay with a close button, a rewarded video a full-screen countdown that ends as
// completed or, closed early, not completed. Every request returns at once and appears
// in the trace.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Trace;

// A shape the simulator draws over the game, screen pixels from the top left.
struct AdShape {
    const char* name;  // "banner", "interstitial" or "rewarded"
    float x, y, w, h;
};

enum class BannerPosition { Top = 0, Bottom = 1, TopRight = 2, TopLeft = 3, RectangleTopLeft = 4 };

// Networks by index in the service's list.
std::string adNetworkName(int network);

using RewardedCallback = std::function<void(bool completed, const std::string& advertiser)>;

class AdService {
  public:
    explicit AdService(Trace& trace) : trace_(trace) {}

    void initialise();
    void showBanner(int position, int type = 0);
    void hideBanner();
    void showInterstitial(int network);
    void showRewarded(RewardedCallback onClosed, int network = 0);

    // What the simulator shows now (drawn by the renderer when windowed).
    std::optional<int> bannerPosition() const { return banner_; }
    bool interstitialOpen() const { return interstitialOpen_; }
    bool rewardedOpen() const { return rewarded_.has_value(); }
    double rewardedRemaining() const { return rewardedRemaining_; }

    // The player's side of the simulator.
    void closeInterstitial();
    void closeRewarded(bool completed);
    // How automation wants rewarded videos to end at the next frame.
    enum class RewardedOutcome { None, Complete, Abandon };
    void setRewardedOutcome(RewardedOutcome outcome) { outcome_ = outcome; }
    // Called once a frame with real seconds; ends videos by outcome or countdown.
    void tick(double realDelta, bool countdown);

    // How the player's side ended an ad (a video closed early or watched to the end, by
    // countdown or by automation's outcome; an interstitial closed), for a session recorder.
    // Not called for a video that a newer request replaced: the game did that itself.
    struct Answers {
        std::function<void(bool completed)> rewardedClosed;
        std::function<void()> interstitialClosed;
    };
    void setAnswers(Answers answers) { answers_ = std::move(answers); }

    static constexpr double kRewardedSeconds = 15.0;

    // Where the banner and any full-screen ad sit on a screen of this size: a strip of
    // 640 x 100 (a rectangle of 600 x 500) reference units at the 1920 x 1080 layout's
    // scale, and a full-screen ad over everything.
    std::vector<AdShape> shapes(int width, int height) const;

  private:
    struct Pending {
        RewardedCallback callback;
        std::string advertiser;
    };
    Trace& trace_;
    std::optional<int> banner_;
    bool interstitialOpen_ = false;
    std::optional<Pending> rewarded_;
    double rewardedRemaining_ = 0;
    RewardedOutcome outcome_ = RewardedOutcome::None;
    Answers answers_;
    void endRewarded(bool completed);
};

}  // namespace engine
