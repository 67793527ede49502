// The game's mix as a player hears it: a minute of each mode played on the shipped City by the
// game's own driver (player inputs only, pressing on to the next level after a win) through
// the real OpenAL Soft mixer, written to a WAV file by its wave-file backend, then measured
// over the stretches of play (integrated loudness and true peak by libebur128) and searched
// for every action's sound. The writer mixes in real time, so each mode takes a minute and a
// little of wall time but little CPU: the game waits on the file between frames.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "autoplay/Autoplay.h"
#include "autoplay/EndPanel.h"
#include "content/RealCity.h"
#include "platform/assets.h"
#include "platform/audio.h"

namespace {

namespace fs = std::filesystem;
using contenttest::RealCity;

constexpr int kRate = 44100;
constexpr int kChannels = 2;

uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// The 32-bit float stereo data of the wave writer's file, interleaved.
std::vector<float> readFloatWav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return out;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        std::string id = bytes.substr(pos, 4);
        size_t size = le32(&bytes[pos + 4]);
        if (id == "data") {
            size = std::min(size, bytes.size() - pos - 8);
            out.resize(size / 4);
            std::memcpy(out.data(), &bytes[pos + 8], out.size() * 4);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return out;
}

double db(double v) {
    return 20.0 * std::log10(std::max(v, 1e-9));
}

// RMS of both channels over [from, to) seconds of the recording.
double rmsOver(const std::vector<float>& pcm, double from, double to) {
    size_t a = size_t(std::max(0.0, from) * kRate) * kChannels;
    size_t b = std::min(pcm.size(), size_t(std::max(0.0, to) * kRate) * kChannels);
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / double(b - a));
}

struct Onset {
    std::string clip;
    double at;  // seconds into the recording when the game fired it
};

struct Measured {
    double lufs = 0;
    double truePeakDb = 0;
    double samplePeakDb = 0;
    double rmsDb = 0;
    double seconds = 0;
    double peakAt = 0;  // seconds into the recording of the sample peak
};

using Stretches = std::vector<std::pair<double, double>>;

// Loudness and peaks over the stretches given (in seconds), one after another.
Measured measure(const std::vector<float>& pcm, const Stretches& stretches) {
    Measured m;
    ebur128_state* st = ebur128_init(kChannels, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    float peak = 0;
    double sum = 0;
    size_t frames = 0;
    for (const auto& [from, to] : stretches) {
        size_t a = std::min(pcm.size(), size_t(from * kRate) * kChannels);
        size_t b = std::min(pcm.size(), size_t(to * kRate) * kChannels);
        if (b <= a) continue;
        ebur128_add_frames_float(st, pcm.data() + a, (b - a) / kChannels);
        frames += (b - a) / kChannels;
        for (size_t i = a; i < b; ++i) {
            if (std::abs(pcm[i]) > peak) {
                peak = std::abs(pcm[i]);
                m.peakAt = double(i / kChannels) / kRate;
            }
            sum += double(pcm[i]) * pcm[i];
        }
    }
    m.seconds = double(frames) / kRate;
    ebur128_loudness_global(st, &m.lufs);
    double tp = 0;
    for (unsigned c = 0; c < kChannels; ++c) {
        double p = 0;
        ebur128_true_peak(st, c, &p);
        tp = std::max(tp, p);
    }
    ebur128_destroy(&st);
    m.truePeakDb = db(tp);
    m.samplePeakDb = db(peak);
    m.rmsDb = db(frames ? std::sqrt(sum / double(frames * kChannels)) : 0.0);
    return m;
}

// Keeps the game's frames in step with the wave writer, which mixes in real time: a frame
// runs only once the file holds as much sound as the game has played, however busy the
// machine is. Notes where in the recording each sound was fired and which stretches were
// play (no briefing, cut scene or end panel up).
class Recorder {
  public:
    Recorder(RealCity& city, fs::path file) : city_(city), file_(std::move(file)) {
        base_ = written();
        city_.setAfterFrame([this] { step(); });
    }

    double seconds() const { return written() - base_; }
    const std::vector<Onset>& onsets() const { return onsets_; }
    bool fellBehind() const { return fellBehind_; }
    // Stretches of play, in seconds into the file.
    const std::vector<std::pair<double, double>>& play() const { return play_; }
    double playSeconds() const {
        double sum = 0;
        for (const auto& [from, to] : play_) sum += to - from;
        return sum;
    }

  private:
    // Seconds of stereo float sound in the file so far.
    double written() const {
        std::error_code ec;
        auto size = fs::file_size(file_, ec);
        return ec ? 0.0 : double(size) / (4.0 * kChannels * kRate);
    }

    bool playing() {
        engine::World& w = city_.world();
        for (const char* briefing : {"objectivePanel", "objectivePanel_Mode3"}) {
            engine::Object panel = w.find(briefing);
            if (panel && panel.activeInScene()) return false;
        }
        return w.find("GameControl") && !autoplay::EndPanel::shown(w);
    }

    void step() {
        ++frames_;
        const double wanted = base_ + double(frames_) / 60.0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (written() < wanted) {
            if (std::chrono::steady_clock::now() > giveUp) {
                fellBehind_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double now = written();
        const auto& records = city_.world().trace().records();
        for (; seen_ < records.size(); ++seen_) {
            const auto& r = records[seen_];
            if (r["ev"] != "sound" || r["op"] == "stop") continue;
            onsets_.push_back({r["clip"].get<std::string>(), now});
        }
        const bool on = playing();
        if (on && !wasOn_) play_.push_back({now, now});
        if (on) play_.back().second = now;
        wasOn_ = on;
    }

    RealCity& city_;
    fs::path file_;
    double base_ = 0;
    long frames_ = 0;
    size_t seen_ = 0;
    bool fellBehind_ = false;
    bool wasOn_ = false;
    std::vector<Onset> onsets_;
    std::vector<std::pair<double, double>> play_;
};

// A minute of play, what the loudness is measured over: long enough that no single moment
// sets it.
constexpr double kPlaySeconds = 60.0;

struct EnoughPlayed {};

struct ModeCase {
    const char* name;
    gametest::Keys keys;
    std::vector<std::string> actions;  // clips every one of which must be heard
};

// The game's own driver plays the level through a player's inputs, pressing on to the next
// level after a win, until a minute of play is recorded.
void playAMinute(RealCity& city, const Recorder& rec) {
    autoplay::Autoplay player(city.world(), [&](const std::string& line) {
        if (rec.playSeconds() >= kPlaySeconds) throw EnoughPlayed{};
        city.run(line);
    });
    try {
        for (int level = 0; level < 5; ++level) {
            autoplay::LevelReport r = player.play();
            std::printf("  %s\n", autoplay::Autoplay::describe(r).c_str());
            if (!player.next(r)) break;
        }
    } catch (const EnoughPlayed&) {
    }
}

class Mix : public testing::TestWithParam<ModeCase> {
  protected:
    // OpenAL Soft reads its configuration once per process, before any device opens.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "mix.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream conf(dir_ / "alsoft.conf");
        conf << "[general]\nchannels = stereo\nsample-type = float32\nfrequency = " << kRate
             << "\n[wave]\nfile = " << (dir_ / "mix.wav").string() << "\n";
        conf.close();
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", (dir_ / "alsoft.conf").c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("ALSOFT_CONF");
    }
    static inline fs::path dir_;
};

bool within(const Stretches& stretches, double at) {
    for (const auto& [from, to] : stretches)
        if (at >= from && at <= to) return true;
    return false;
}

TEST_P(Mix, SitsNearAPhoneGamesLoudnessUnderClippingWithEveryActionHeard) {
    const ModeCase& c = GetParam();
    std::vector<Onset> onsets;
    Stretches play;
    std::map<std::string, double> clipSeconds;  // each clip's length
    {
        RealCity city(c.keys, false);
        ASSERT_TRUE(city.loaded());
        for (const engine::ClipDef& clip : city.world().assets().clips())
            clipSeconds[clip.name] = clip.seconds;
        ASSERT_STREQ(city.world().subsystem<engine::Audio>()->backendName(), "openal");
        Recorder rec(city, dir_ / "mix.wav");
        playAMinute(city, rec);
        EXPECT_FALSE(rec.fellBehind()) << "the wave writer stopped writing";
        onsets = rec.onsets();
        play = rec.play();
        EXPECT_TRUE(city.errors().empty()) << city.logText();
    }  // closing the device finishes the file
    std::vector<float> pcm = readFloatWav(dir_ / "mix.wav");

    // Loudness and peaks over the level's play (not the scene's loading, a briefing, a cut
    // scene or an end panel).
    Measured m = measure(pcm, play);
    std::printf(
        "%s: %.1f s of play, integrated %.1f LUFS, RMS %.1f dBFS, true peak %.1f dBTP, sample "
        "peak %.1f dBFS at %.2f s\n",
        c.name, m.seconds, m.lufs, m.rmsDb, m.truePeakDb, m.samplePeakDb, m.peakAt);
    for (const Onset& o : onsets)
        if (o.at > m.peakAt - 0.5 && o.at <= m.peakAt)
            std::printf("  the peak %.2f s after %s\n", m.peakAt - o.at, o.clip.c_str());
    EXPECT_GT(m.seconds, kPlaySeconds - 1) << "a minute of play";
    EXPECT_NEAR(m.lufs, -16.0, 1.0) << "a phone game's loudness";
    EXPECT_LT(m.truePeakDb, -1.0) << "too near clipping";

    // Every action's sound stands out of the beds that played just before it. One that
    // follows another action within a second is heard against that action instead, and is
    // not judged here. The bed is the 0.55 s before the onset, or, where an earlier action's
    // clip still sounds in it, the 0.55 s before that action (and so on back).
    std::map<std::string, int> heard, fired;
    for (const Onset& o : onsets) {
        if (std::find(c.actions.begin(), c.actions.end(), o.clip) == c.actions.end()) continue;
        if (!within(play, o.at)) continue;
        ++fired[o.clip];
        bool followsAnAction = std::any_of(onsets.begin(), onsets.end(), [&](const Onset& e) {
            return e.at < o.at && e.at > o.at - 1.0 &&
                   std::find(c.actions.begin(), c.actions.end(), e.clip) != c.actions.end();
        });
        if (followsAnAction) continue;
        double bedEnd = o.at - 0.05;
        for (bool moved = true; moved;) {
            moved = false;
            for (const Onset& e : onsets)
                if (e.at < bedEnd && e.at + clipSeconds[e.clip] > bedEnd - 0.55 &&
                    std::find(c.actions.begin(), c.actions.end(), e.clip) != c.actions.end()) {
                    bedEnd = e.at - 0.05;
                    moved = true;
                }
        }
        double before = rmsOver(pcm, bedEnd - 0.55, bedEnd);
        double after = rmsOver(pcm, o.at, o.at + 0.35);
        double rise = db(after) - db(before);
        std::printf("  %s at %.2f s: %+.1f dB over what played before\n", o.clip.c_str(), o.at,
                    rise);
        EXPECT_GT(rise, 3.0) << o.clip << " at " << o.at << " s is not heard over the mix";
        ++heard[o.clip];
    }
    for (const std::string& clip : c.actions) {
        std::printf("  %s: fired %d times in play, %d judged\n", clip.c_str(), fired[clip],
                    heard[clip]);
        EXPECT_GT(heard[clip], 0) << clip << " never fired clear of another action";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Mix,
    testing::Values(
        ModeCase{"road", {{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}}, {"coin", "checkpoint"}},
        ModeCase{"heli", {{"Mode", 2}, {"Levels", 0}, {"heli_cars", 0}}, {"missile", "explosion"}},
        ModeCase{"chase", {{"Mode", 3}, {"Levels", 12}, {"chase_cars", 0}}, {"ram", "explosion"}}),
    [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

}  // namespace
