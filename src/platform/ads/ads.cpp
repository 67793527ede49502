/*
 * Keeps the simulator's state, one optional banner, an interstitial flag and one optional rewarded
 * video, and turns it into shapes to draw. A rewarded video ends through endRewarded, whether the
 * player, the countdown, a preset outcome or a newer request ends it, so its callback runs once
 * with the result.
 */
#include "platform/ads.h"

#include <algorithm>

#include "platform/log.h"

namespace engine {

std::string adNetworkName(int network) {
    switch (network) {
        case 0:
            return "AdMob";
        case 4:
            return "Network4";
        case 6:
            return "AppLovin";
        default:
            return "Network" + std::to_string(network);
    }
}

std::vector<AdShape> AdService::shapes(int width, int height) const {
    std::vector<AdShape> out;
    // A minimised window can report a size of 0; at least 1 keeps the scale above zero.
    const float w = static_cast<float>(std::max(width, 1)),
                h = static_cast<float>(std::max(height, 1));
    // The smaller ratio keeps the banner's proportions: at 1920 x 1200 the scale is min(1, 1.11) =
    // 1, so a bottom banner is 640 x 100 at x 640, y 1100.
    const float s = std::min(w / 1920.0f, h / 1080.0f);
    if (banner_) {
        auto where = static_cast<BannerPosition>(*banner_);
        bool rectangle = where == BannerPosition::RectangleTopLeft;
        float bw = (rectangle ? 600.0f : 640.0f) * s, bh = (rectangle ? 500.0f : 100.0f) * s;
        float x = (w - bw) * 0.5f, y = 0.0f;
        if (where == BannerPosition::Bottom) y = h - bh;
        if (where == BannerPosition::TopRight) x = w - bw;
        if (where == BannerPosition::TopLeft || rectangle) x = 0.0f;
        out.push_back({"banner", x, y, bw, bh});
    }
    // Added last so that it follows the banner in the list; if both kinds are open, one shape
    // named "rewarded" stands for them.
    if (interstitialOpen_ || rewarded_)
        out.push_back({rewarded_ ? "rewarded" : "interstitial", 0.0f, 0.0f, w, h});
    return out;
}

void AdService::initialise() {
    trace_.emit("ad", {{"op", "initialise"}});
}

void AdService::showBanner(int position, int type) {
    banner_ = position;
    trace_.emit("ad", {{"op", "banner"}, {"position", position}, {"type", type}});
}

void AdService::hideBanner() {
    banner_.reset();
    trace_.emit("ad", {{"op", "hide_banner"}});
}

void AdService::showInterstitial(int network) {
    interstitialOpen_ = true;
    trace_.emit("ad", {{"op", "interstitial"}, {"network", network}});
}

void AdService::closeInterstitial() {
    if (!interstitialOpen_) return;
    interstitialOpen_ = false;
    if (answers_.interstitialClosed) answers_.interstitialClosed();
}

void AdService::showRewarded(RewardedCallback onClosed, int network) {
    // One video at a time: a new request ends the one still open as not watched.
    if (rewarded_) endRewarded(false);
    trace_.emit("ad", {{"op", "rewarded"}});
    rewarded_ = Pending{std::move(onClosed), adNetworkName(network)};
    rewardedRemaining_ = kRewardedSeconds;
}

void AdService::closeRewarded(bool completed) {
    if (!rewarded_) return;
    // The recorder hears of the closing before the game's callback acts on it.
    if (answers_.rewardedClosed) answers_.rewardedClosed(completed);
    endRewarded(completed);
}

void AdService::endRewarded(bool completed) {
    if (!rewarded_) return;
    // Moved out and cleared before the callback runs, so a callback that requests another video
    // finds none open and its new request is not wiped afterwards.
    Pending p = std::move(*rewarded_);
    rewarded_.reset();
    trace_.emit(
        "ad", {{"op", "rewarded_closed"}, {"completed", completed}, {"advertiser", p.advertiser}});
    if (p.callback) p.callback(completed, p.advertiser);
}

void AdService::tick(double realDelta, bool countdown) {
    if (!rewarded_) return;
    // A preset outcome ends the video even while the countdown is held, and it stays set for later
    // videos until changed.
    if (outcome_ != RewardedOutcome::None) {
        closeRewarded(outcome_ == RewardedOutcome::Complete);
        return;
    }
    if (!countdown) return;
    rewardedRemaining_ -= realDelta;
    if (rewardedRemaining_ <= 0) closeRewarded(true);
}

}  // namespace engine
