/*
 * Keeps track of which ads are open and writes ad requests to the trace, calling no ad network
 * itself. A rewarded video stays pending from showRewarded() until closeRewarded() hands the
 * result to its callback. tick() closes it when a preset outcome or the end of the countdown says
 * so.
 */
#include "platform/ads.h"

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
    interstitialOpen_ = false;
}

void AdService::showRewarded(RewardedCallback onClosed, int network) {
    // One video at a time: a new request ends the one still open as not watched.
    if (rewarded_) closeRewarded(false);
    trace_.emit("ad", {{"op", "rewarded"}});
    rewarded_ = Pending{std::move(onClosed), adNetworkName(network)};
    rewardedRemaining_ = kRewardedSeconds;
}

void AdService::closeRewarded(bool completed) {
    if (!rewarded_) return;
    Pending p = std::move(*rewarded_);
    // Cleared before the callback runs, so the callback can open another video without it being
    // closed or overwritten here.
    rewarded_.reset();
    trace_.emit(
        "ad", {{"op", "rewarded_closed"}, {"completed", completed}, {"advertiser", p.advertiser}});
    if (p.callback) p.callback(completed, p.advertiser);
}

void AdService::tick(double realDelta, bool countdown) {
    if (!rewarded_) return;
    // A preset outcome wins over the countdown and applies even while `countdown` is false. It is
    // not reset, so later videos end the same way.
    if (outcome_ != RewardedOutcome::None) {
        closeRewarded(outcome_ == RewardedOutcome::Complete);
        return;
    }
    if (!countdown) return;
    rewardedRemaining_ -= realDelta;
    if (rewardedRemaining_ <= 0) closeRewarded(true);
}

}  // namespace engine
