// Through the real OpenAL Soft mixer, written to a WAV file by its wave-file backend.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/GameAssets.h"
#include "platform/audio.h"

namespace {

namespace fs = std::filesystem;

struct Wav {
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1..1
};

uint32_t le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint16_t le16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

// 16-bit integer or 32-bit float PCM, plain or extensible header.
Wav readWav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wav;
    int format = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        std::string id = bytes.substr(pos, 4);
        size_t size = le32(&bytes[pos + 4]);
        const char* body = &bytes[pos + 8];
        if (id == "fmt ") {
            format = le16(body);
            wav.channels = le16(body + 2);
            bits = le16(body + 14);
            if (format == 0xFFFE) format = le16(body + 24);  // the sub-format's first two bytes
        } else if (id == "data") {
            size = std::min(size, bytes.size() - pos - 8);
            if (format == 1 && bits == 16)
                for (size_t i = 0; i + 1 < size; i += 2)
                    wav.samples.push_back(int16_t(le16(body + i)) / 32768.0f);
            if (format == 3 && bits == 32)
                for (size_t i = 0; i + 3 < size; i += 4) {
                    uint32_t u = le32(body + i);
                    float f;
                    std::memcpy(&f, &u, 4);
                    wav.samples.push_back(f);
                }
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return wav;
}

float peakOf(const Wav& w) {
    float p = 0;
    for (float s : w.samples) p = std::max(p, std::abs(s));
    return p;
}

class OpenAlWaveFile : public ::testing::Test {
  protected:
    // OpenAL Soft reads its configuration once per process, so the file and the driver
    // are set before anything opens a device.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "audio_wave.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream conf(dir_ / "alsoft.conf");
        conf << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
             << "[wave]\nfile = " << (dir_ / "out.wav").string() << "\n";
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

    // Plays `clip` once under the listener volume and returns what the mixer wrote.
    static Wav render(const char* clip, float listenerVolume) {
        Wav wav;
        {
            engine::World world(engine::WorldConfig{});
            world.trace().keepInMemory(true);
            engine::registerAudioComponents(world.registry());
            world.setListenerVolume(listenerVolume);
            game::registerAssets(world.assets());
            engine::Audio& audio = engine::installAudio(world, false);
            EXPECT_STREQ(audio.backendName(), "openal");
            auto source = world.createObject("Desk").add<engine::AudioSource>();
            source->clip = engine::AudioClip{clip};
            source->play();
            // The wave writer mixes in real time: step frames until it has written the
            // clip's length and some more (a third of a second of 16-bit stereo), however
            // busy the machine is.
            constexpr std::uintmax_t kEnough = 44100 / 3 * 4;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            auto written = [] {
                std::error_code ec;
                auto size = fs::file_size(dir_ / "out.wav", ec);
                return ec ? std::uintmax_t{0} : size;
            };
            for (int i = 0;
                 i < 20 || (written() < kEnough && std::chrono::steady_clock::now() < giveUp);
                 ++i) {
                world.frame(1.0 / 60);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
        }  // closing the device finishes the file
        return readWav(dir_ / "out.wav");
    }

    static inline fs::path dir_;
};

TEST_F(OpenAlWaveFile, ClickIsHeardAndTheListenerVolumeScalesIt) {
    Wav loud = render("click", 1.0f);
    ASSERT_EQ(loud.channels, 2);
    ASSERT_GT(loud.samples.size(), 44100u / 10);
    const float full = peakOf(loud);
    // The click peaks at -12 dBFS; centred in stereo each side carries some of it.
    EXPECT_GT(full, 0.05f);
    EXPECT_LT(full, 0.5f);

    Wav quiet = render("click", 0.25f);
    ASSERT_GT(quiet.samples.size(), 44100u / 10);
    EXPECT_NEAR(peakOf(quiet) / full, 0.25f, 0.05f);
}

}  // namespace
