// The game's mix as a player hears it: a short scripted stretch of each mode played on the
// shipped City through the real OpenAL Soft mixer, written to a WAV file by its wave-file
// backend, then measured (integrated loudness and true peak by libebur128) and searched for
// every action's sound.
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

#include "combat/FlyingAi.h"
#include "combat/enemyHit.h"
#include "content/RealCity.h"
#include "platform/audio.h"
#include "platform/physics.h"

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
};

Measured measure(const std::vector<float>& pcm, double from) {
    Measured m;
    size_t first = std::min(pcm.size(), size_t(from * kRate) * kChannels);
    size_t frames = (pcm.size() - first) / kChannels;
    m.seconds = double(frames) / kRate;
    ebur128_state* st = ebur128_init(kChannels, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(st, pcm.data() + first, frames);
    ebur128_loudness_global(st, &m.lufs);
    double tp = 0;
    for (unsigned c = 0; c < kChannels; ++c) {
        double p = 0;
        ebur128_true_peak(st, c, &p);
        tp = std::max(tp, p);
    }
    ebur128_destroy(&st);
    m.truePeakDb = db(tp);
    float peak = 0;
    for (size_t i = first; i < pcm.size(); ++i) peak = std::max(peak, std::abs(pcm[i]));
    m.samplePeakDb = db(peak);
    m.rmsDb = db(rmsOver(pcm, from, 1e9));
    return m;
}

// Keeps the game's frames in step with the wave writer, which mixes in real time: a frame
// runs only once the file holds as much sound as the game has played, however busy the
// machine is. Notes where in the recording each sound was fired.
class Recorder {
  public:
    Recorder(RealCity& city, fs::path file) : city_(city), file_(std::move(file)) {
        base_ = written();
        city_.setAfterFrame([this] { step(); });
    }

    double seconds() const { return written() - base_; }
    const std::vector<Onset>& onsets() const { return onsets_; }
    double base() const { return base_; }
    bool fellBehind() const { return fellBehind_; }

  private:
    // Seconds of stereo float sound in the file so far.
    double written() const {
        std::error_code ec;
        auto size = fs::file_size(file_, ec);
        return ec ? 0.0 : double(size) / (4.0 * kChannels * kRate);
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
        const auto& records = city_.world().trace().records();
        for (; seen_ < records.size(); ++seen_) {
            const auto& r = records[seen_];
            if (r["ev"] != "sound" || r["op"] == "stop") continue;
            onsets_.push_back({r["clip"].get<std::string>(), written()});
        }
    }

    RealCity& city_;
    fs::path file_;
    double base_ = 0;
    long frames_ = 0;
    size_t seen_ = 0;
    bool fellBehind_ = false;
    std::vector<Onset> onsets_;
};

struct ModeCase {
    const char* name;
    gametest::Keys keys;
    std::vector<std::string> actions;  // clips every one of which must be heard
    // Plays the stretch; returns where in the recording the level's play began (after a cut
    // scene), from which loudness is measured.
    std::function<double(RealCity&, const Recorder&)> play;
};

// Mode 1, level 0: driving off, two coins and a checkpoint taken.
double playRoad(RealCity& city, const Recorder&) {
    city.seconds(1.0);
    city.run("axis Vertical 1");
    city.seconds(1.5);
    auto coins = city.world().findAllWithTag("coin");
    EXPECT_GE(coins.size(), 2u);
    if (coins.size() < 2) return 0;
    for (int k = 0; k < 2; ++k) {
        coins[size_t(k)].setPosition(city.gc().Roadcars[0].position() + glm::vec3(0, 1, 0));
        city.seconds(1.2);
    }
    engine::Object checkpoint = city.world().findAllWithTag("checkpoint").front();
    checkpoint.setPosition(city.gc().Roadcars[0].position() + glm::vec3(0, 1, 0));
    city.seconds(1.5);
    city.run("axis Vertical 0");
    city.seconds(0.5);
    return 0;
}

// Mode 2, level 0: the helicopter flown in, an opponent brought in front, a missile pair
// fired and the strike.
double playHeli(RealCity& city, const Recorder&) {
    city.seconds(3.1);
    city.object("objectivePanel").setActive(false);
    engine::Object heli = city.object("Heli0");
    for (int k = 0; k < 4; ++k) {
        engine::Object o = city.object("heliL0Ai" + std::to_string(k));
        o.get<game::FlyingAi>()->setEnabled(false);
        o.setPosition({600.0f + 40.0f * float(k), 300.0f, 600.0f});
    }
    auto body = heli.get<engine::RigidBody>();
    body->setKinematic(true);
    heli.setPosition({0.0f, 60.0f, -400.0f});
    heli.setRotation(glm::quat(1, 0, 0, 0));
    city.frames(3);
    body->setKinematic(false);
    body->setUseGravity(false);
    body->setVelocity(glm::vec3(0));
    city.object("heliL0Ai0").setPosition(heli.position() + glm::vec3(0, 0, 70));
    city.seconds(1.0);
    city.run("tap FireButton");
    city.seconds(3.0);
    return 0;
}

// Mode 3, level 12: the chase car rams a thief car three times, the third a bust.
double playChase(RealCity& city, const Recorder& rec) {
    city.startChase();
    const double play = rec.seconds();
    city.frames(2);
    for (int ram = 0; ram < 3; ++ram) {
        city.run("place tag:Roadcar at @enemyHit");
        city.frames(3);
        city.run("place tag:Roadcar at strpos");
        city.run("wait 1.2s");
    }
    city.seconds(0.8);
    return play;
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

TEST_P(Mix, SitsNearAPhoneGamesLoudnessUnderClippingWithEveryActionHeard) {
    const ModeCase& c = GetParam();
    std::vector<Onset> onsets;
    double start = 0;
    {
        RealCity city(c.keys, false);
        ASSERT_TRUE(city.loaded());
        ASSERT_STREQ(city.world().subsystem<engine::Audio>()->backendName(), "openal");
        Recorder rec(city, dir_ / "mix.wav");
        start = rec.base() + c.play(city, rec);
        EXPECT_FALSE(rec.fellBehind()) << "the wave writer stopped writing";
        onsets = rec.onsets();
        EXPECT_TRUE(city.errors().empty()) << city.logText();
    }  // closing the device finishes the file
    std::vector<float> pcm = readFloatWav(dir_ / "mix.wav");
    ASSERT_GT(pcm.size(), size_t(start + 3) * kRate * kChannels);

    // Loudness and peaks over the level's play (not the scene's loading nor a cut scene).
    Measured m = measure(pcm, start);
    std::printf(
        "%s: %.1f s, integrated %.1f LUFS, RMS %.1f dBFS, true peak %.1f dBTP, sample "
        "peak %.1f dBFS\n",
        c.name, m.seconds, m.lufs, m.rmsDb, m.truePeakDb, m.samplePeakDb);
    EXPECT_GT(m.lufs, -20.0) << "too quiet for a phone";
    EXPECT_LT(m.lufs, -12.0) << "louder than a phone game is mixed";
    EXPECT_LT(m.truePeakDb, 0.0) << "clips";

    // Every action's sound stands out of what played just before it.
    std::set<std::string> heard;
    for (const Onset& o : onsets) {
        if (std::find(c.actions.begin(), c.actions.end(), o.clip) == c.actions.end()) continue;
        double before = rmsOver(pcm, o.at - 0.6, o.at - 0.05);
        double after = rmsOver(pcm, o.at, o.at + 0.35);
        double rise = db(after) - db(before);
        std::printf("  %s at %.2f s: %+.1f dB over what played before\n", o.clip.c_str(),
                    o.at - start, rise);
        EXPECT_GT(rise, 3.0) << o.clip << " at " << o.at - start << " s is not heard over the mix";
        heard.insert(o.clip);
    }
    for (const std::string& clip : c.actions)
        EXPECT_TRUE(heard.count(clip)) << clip << " never fired";
}

INSTANTIATE_TEST_SUITE_P(Modes, Mix,
                         testing::Values(ModeCase{"road",
                                                  {{"Mode", 1}, {"Levels", 0}, {"aero_cars", 0}},
                                                  {"coin", "checkpoint"},
                                                  playRoad},
                                         ModeCase{"heli",
                                                  {{"Mode", 2}, {"Levels", 0}, {"heli_cars", 0}},
                                                  {"missile", "explosion"},
                                                  playHeli},
                                         ModeCase{"chase",
                                                  {{"Mode", 3}, {"Levels", 12}, {"chase_cars", 0}},
                                                  {"ram", "explosion"},
                                                  playChase}),
                         [](const testing::TestParamInfo<ModeCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
