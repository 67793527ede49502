// The desktop key map and how keys, widgets and automation's holds combine on the axes.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace engine;

// The order h, v, mx, my matters: read() and the case table below both fill this struct by
// position.
struct Axes {
    float h, v, mx, my;
};

Axes read(const Input& in) {
    return {in.axis(axes::Horizontal), in.axis(axes::Vertical), in.axis(axes::MouseX),
            in.axis(axes::MouseY)};
}

TEST(InputTest, HeldKeysFeedTheirAxesEachFrame) {
    struct Case {
        std::vector<Key> held;
        Axes want;
    };
    const Case cases[] = {
        {{Key::W}, {0, 1, 0, 0}},
        {{Key::Up, Key::W}, {0, 1, 0, 0}},  // two keys for one direction still give 1
        {{Key::W, Key::S}, {0, 0, 0, 0}},   // opposite keys cancel
        {{Key::Left, Key::Down}, {-1, -1, 0, 0}},
        {{Key::D, Key::Right}, {1, 0, 0, 0}},
        {{Key::J, Key::I}, {0, 0, -1, 1}},  // the flying stick stays apart from driving
        {{Key::L, Key::K, Key::A}, {-1, 0, 1, -1}},
        {{Key::Space, Key::Q}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Input in;
        for (Key k : c.held) in.keyDown(k);
        // The key events come before clearFed and the reads after it, the order every axis check
        // in these tests follows.
        in.clearFed();
        Axes a = read(in);
        SCOPED_TRACE(::testing::Message() << "first key " << keyName(c.held[0]));
        // Exact comparison is fine here: each expected value is -1, 0 or 1, which a float holds
        // exactly.
        EXPECT_EQ(a.h, c.want.h);
        EXPECT_EQ(a.v, c.want.v);
        EXPECT_EQ(a.mx, c.want.mx);
        EXPECT_EQ(a.my, c.want.my);
        in.clearFed();  // still held next frame
        EXPECT_EQ(read(in).h, c.want.h);
        EXPECT_EQ(read(in).my, c.want.my);
    }
}

// Down and up both arrive before the frame starts, so the key is no longer held, yet the axis must
// still give its 1 for that frame or a fast tap would be lost.
TEST(InputTest, AQuickTapCountsForOneFrame) {
    Input in;
    in.keyDown(Key::D);
    in.keyUp(Key::D);
    in.clearFed();
    EXPECT_EQ(in.axis(axes::Horizontal), 1.0f);
    EXPECT_TRUE(in.keyPressed(Key::D));
    EXPECT_TRUE(in.keyReleased(Key::D));
    EXPECT_FALSE(in.keyHeld(Key::D));
    // No new key event comes in between, so this second frame shows the tap is dropped and not
    // repeated.
    in.clearFed();
    EXPECT_EQ(in.axis(axes::Horizontal), 0.0f);
    EXPECT_FALSE(in.keyPressed(Key::D));
}

TEST(InputTest, KeysAndWidgetsAddUpAndAutomationsHoldWins) {
    Input in;
    in.keyDown(Key::W);
    in.clearFed();
    // Fed after clearFed so that it lands in the current frame: W's 1 plus 0.5 makes 1.5, which
    // reads as 1.
    in.feedAxis(axes::Vertical, 0.5f);  // the joystick pushed too
    in.feedAxis(axes::Horizontal, -0.25f);
    EXPECT_EQ(in.axis(axes::Vertical), 1.0f);  // clamped
    EXPECT_EQ(in.axis(axes::Horizontal), -0.25f);
    // The hold replaces the sum instead of joining it; added to 1.5 it would still have read 1.
    in.holdAxis(axes::Vertical, -0.5f);
    EXPECT_EQ(in.axis(axes::Vertical), -0.5f);
    // The hold has to go first, or Vertical would go on reading -0.5 whatever the keys do.
    in.releaseHold(axes::Vertical);
    in.releaseAllKeys();
    in.clearFed();
    EXPECT_EQ(in.axis(axes::Vertical), 0.0f);
    EXPECT_TRUE(in.keyReleased(Key::W));
}

TEST(InputTest, KeyNamesRoundTrip) {
    // Starts at 1 to leave out the enum's zero value, and runs to Count so that a key added before
    // Count is covered too.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
    }
    EXPECT_EQ(keyFromName("Space"), Key::Space);
    EXPECT_EQ(keyFromName("7"), Key::Num7);
    // A name that matches no key gives an empty optional, and so does "Unknown".
    EXPECT_FALSE(keyFromName("Hyper").has_value());
    EXPECT_FALSE(keyFromName("Unknown").has_value());
}

}  // namespace
