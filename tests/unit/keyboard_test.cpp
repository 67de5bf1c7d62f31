/*
 * Checks both results of applyKey, the change it makes to a Settings value and the KeyEffect it
 * returns, across all 256 key codes. The key tests start from a copy of defaultSettings or of the
 * deliberately different unusualSettings, press keys on it, and compare the whole struct through
 * expectSameSettings, so a stray change to another compared field fails too. A field added to
 * Settings has to be added to expectSameSettings, to unusualSettings and to the test that compares
 * the latter with the defaults, or changes to it go unseen.
 */
#include "app/callbacks.h"

#include "exact.h"

#include <cstring>
#include <ostream>
#include <string>

// The keyboard table applied to a copy of the settings; nothing here touches OpenGL.
// Zoom values are the double products worked out with python3 (float.hex).

std::ostream& operator<<(std::ostream& out, KeyEffect effect)
{
    // The enumerator's integer value picks the name, so this array has to keep the order in which
    // KeyEffect declares its values, counted from 0.
    constexpr const char* names[] = {"None", "DrawFrame", "ReloadProjection", "Quit"};
    return out << names[static_cast<int>(effect)];
}

namespace {

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. Doubles must match
// bit for bit, which leaves no tolerance for a product formed in another order.
void expectSameSettings(const Settings& actual, const Settings& expected)
{
    EXPECT_BITS(actual.zoomStep, expected.zoomStep);
    EXPECT_BITS(actual.windowWidth, expected.windowWidth);
    EXPECT_BITS(actual.aspect, expected.aspect);
    EXPECT_BITS(actual.boxHalfX, expected.boxHalfX);
    EXPECT_BITS(actual.boxHalfY, expected.boxHalfY);
    EXPECT_BITS(actual.boxHalfZ, expected.boxHalfZ);
    EXPECT_BITS(actual.zoom, expected.zoom);
    EXPECT_BITS(actual.frameTime, expected.frameTime);
    EXPECT_EQ(actual.animating, expected.animating);
    EXPECT_EQ(actual.perspective, expected.perspective);
    EXPECT_EQ(actual.lighting, expected.lighting);
    EXPECT_EQ(actual.solidCount, expected.solidCount);
    // Compares the pointers, not the text: a key must leave the title pointing at the same string.
    EXPECT_EQ(actual.title, expected.title);
}

// Every field away from its default, so a key that resets a field, or reads a default
// in place of the field, is seen too.
Settings unusualSettings()
{
    // Static, so every call hands out the same pointer. Tests compare the results of two separate
    // calls, and the title check in expectSameSettings needs equal addresses.
    static const char* const otherTitle = "another title";
    Settings s = defaultSettings;
    s.zoomStep = 0.5;
    s.windowWidth = 800.0;
    s.aspect = 2.0;
    s.boxHalfX = 7.0;
    s.boxHalfY = 9.0;
    s.boxHalfZ = 11.0;
    s.zoom = 0.3;
    s.frameTime = 0.25;
    s.animating = false;
    s.perspective = false;
    s.lighting = false;
    s.solidCount = 3;
    s.title = otherTitle;
    return s;
}

// Presses the keys from left to right on one copy of the defaults, so each press works on the
// result of the one before. The returned effects are dropped.
Settings afterKeys(const std::string& keys)
{
    Settings s = defaultSettings;
    for (const char key : keys) {
        applyKey(s, static_cast<unsigned char>(key));
    }
    return s;
}

TEST(Keyboard, DefaultsAreTheCompiledInValues)
{
    const Settings s = defaultSettings;
    // The step and the zoom share the value 0.8, so from the defaults a formula that mixed them up
    // would give the same product. The unusual settings keep them apart with 0.5 and 0.3.
    EXPECT_BITS(s.zoomStep, 0.8);
    EXPECT_BITS(s.zoom, 0.8);
    EXPECT_BITS(s.aspect, 0x1.5555555555555p+0); // python3: float.hex(4/3)
    EXPECT_BITS(s.frameTime, 0x1.1111111111111p-6); // python3: float.hex(1/60)
    EXPECT_TRUE(s.animating);
    EXPECT_TRUE(s.perspective);
    EXPECT_STREQ(s.title, "Kelvane 3, Halloween, 2003, Brannoch");
}

struct KeyCase {
    unsigned char key;
    KeyEffect effect;
};

// The effect is independent of the change: 'a' alters a setting yet reports None, while space
// alters nothing and reports DrawFrame.
TEST(Keyboard, CommandKeysReportWhatTheProgramMustDo)
{
    constexpr KeyCase cases[] = {
        {' ', KeyEffect::DrawFrame},        {'2', KeyEffect::ReloadProjection},
        {'3', KeyEffect::ReloadProjection}, {'Z', KeyEffect::ReloadProjection},
        {'a', KeyEffect::None},             {'q', KeyEffect::Quit},
        {'z', KeyEffect::ReloadProjection},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        Settings s = defaultSettings;
        EXPECT_EQ(applyKey(s, c.key), c.effect);
    }
}

TEST(Keyboard, UnusualSettingsDifferFromTheDefaultsInEveryField)
{
    const Settings d = defaultSettings;
    const Settings u = unusualSettings();
    EXPECT_NE(u.zoomStep, d.zoomStep);
    EXPECT_NE(u.windowWidth, d.windowWidth);
    EXPECT_NE(u.aspect, d.aspect);
    EXPECT_NE(u.boxHalfX, d.boxHalfX);
    EXPECT_NE(u.boxHalfY, d.boxHalfY);
    EXPECT_NE(u.boxHalfZ, d.boxHalfZ);
    EXPECT_NE(u.zoom, d.zoom);
    EXPECT_NE(u.frameTime, d.frameTime);
    EXPECT_NE(u.animating, d.animating);
    EXPECT_NE(u.perspective, d.perspective);
    EXPECT_NE(u.lighting, d.lighting);
    EXPECT_NE(u.solidCount, d.solidCount);
    // Compares the text here, since two different pointers could still hold the same title.
    EXPECT_STRNE(u.title, d.title);
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer and the
// table can be constexpr.
struct UnusualKeyCase {
    unsigned char key;
    void (*change)(Settings&);
};

TEST(Keyboard, FromUnusualSettingsEachKeyChangesOnlyItsFieldFromTheFieldsItReads)
{
    // zoomStep 0.5 and zoom 0.3: 'z' gives 0.5 * 0.3 = 0.15 and 'Z' (1 / 0.5) * 0.3 = 0.6,
    // both exact (a halving and a doubling of the double 0.3).
    constexpr UnusualKeyCase cases[] = {
        {' ', [](Settings&) {}},
        {'2', [](Settings& s) { s.perspective = false; }},
        {'3', [](Settings& s) { s.perspective = true; }},
        {'Z', [](Settings& s) { s.zoom = 0x1.3333333333333p-1; }},
        {'a', [](Settings& s) { s.animating = true; }},
        {'q', [](Settings&) {}},
        {'z', [](Settings& s) { s.zoom = 0x1.3333333333333p-3; }},
    };
    for (const UnusualKeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        Settings s = unusualSettings();
        applyKey(s, c.key);
        // Perspective is already false in this start, so '2' is expected to leave it and '3' to
        // flip it. The change made by '2' shows only from the defaults, in the projection test
        // below.
        Settings expected = unusualSettings();
        c.change(expected);
        expectSameSettings(s, expected);
    }
}

TEST(Keyboard, SpaceAndQuitChangeNoSetting)
{
    for (const unsigned char key : {' ', 'q'}) {
        for (const Settings& start : {defaultSettings, unusualSettings()}) {
            Settings s = start;
            applyKey(s, key);
            expectSameSettings(s, start);
        }
    }
}

// Each key is pressed twice because a toggle would pass the first check and fail the second.
TEST(Keyboard, TwoAndThreeSetTheProjectionModeUnconditionally)
{
    Settings s = defaultSettings;
    applyKey(s, '2');
    EXPECT_FALSE(s.perspective);
    applyKey(s, '2');
    EXPECT_FALSE(s.perspective);
    applyKey(s, '3');
    EXPECT_TRUE(s.perspective);
    applyKey(s, '3');
    EXPECT_TRUE(s.perspective);

    Settings expected = defaultSettings;
    expectSameSettings(s, expected);
    applyKey(s, '2');
    expected.perspective = false;
    expectSameSettings(s, expected);
}

TEST(Keyboard, ATogglesTheAnimation)
{
    Settings s = defaultSettings;
    applyKey(s, 'a');
    Settings paused = defaultSettings;
    paused.animating = false;
    expectSameSettings(s, paused);
    // The second press must restore the defaults exactly, which a key that only paused would not
    // do.
    applyKey(s, 'a');
    expectSameSettings(s, defaultSettings);
}

struct ZoomCase {
    const char* keys;
    double zoom;
};

TEST(Keyboard, ZoomKeysMultiplyInDouble)
{
    // 'z': zoomStep * zoom; 'Z': (1 / zoomStep) * zoom, the reciprocal 1.25 formed first.
    constexpr ZoomCase cases[] = {
        {"z", 0x1.47ae147ae147cp-1},   // 0.8 * 0.8 = 0.6400000000000001, not the double 0.64
        {"zz", 0x1.0624dd2f1a9fdp-1},  // 0.8 * (0.8 * 0.8)
        {"Z", 1.0},                    // 1.25 * 0.8 rounds to exactly 1
        {"Zz", 0x1.999999999999ap-1},  // back to the double 0.8
        {"zZ", 0x1.999999999999bp-1},  // 1.25 * 0.6400000000000001: one ulp above 0.8
        {"ZZZZZZZ", 0x1.e848p+1},      // 3.814697265625: a field of view of about 172 degrees
        {"ZZZZZZZZ", 0x1.312dp+2},     // 4.76837158203125: about 215 degrees
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // The first 'Z' lands on exactly 1, and the later products are exact: seven presses give
        // 1.25^6 = 3.814697265625, eight give 1.25^7 = 4.76837158203125.
        const Settings s = afterKeys(c.keys);
        EXPECT_BITS(s.zoom, c.zoom);
        Settings expected = defaultSettings;
        expected.zoom = c.zoom;
        expectSameSettings(s, expected);
    }
}

TEST(Keyboard, ZoomHasNoBoundInEitherDirection)
{
    // python3: 300 repeated products from 0.8, in each direction.
    Settings in = defaultSettings;
    Settings out = defaultSettings;
    for (int press = 0; press < 300; ++press) {
        const double before = in.zoom;
        EXPECT_EQ(applyKey(in, 'z'), KeyEffect::ReloadProjection);
        // Strict comparison at each press catches a clamp as soon as the zoom stops moving, and
        // ASSERT ends the test there. After 300 presses the values, near 7e-30 and 9e28, are still
        // far from the limits of a double.
        ASSERT_LT(in.zoom, before);
        const double outBefore = out.zoom;
        EXPECT_EQ(applyKey(out, 'Z'), KeyEffect::ReloadProjection);
        ASSERT_GT(out.zoom, outBefore);
    }
    EXPECT_BITS(in.zoom, 0x1.124e63593f632p-97);
    EXPECT_BITS(out.zoom, 0x1.31cfd3999f7b1p+96);
    EXPECT_BITS(in.zoomStep, 0.8);
    EXPECT_BITS(out.zoomStep, 0.8);
}

TEST(Keyboard, EveryOtherKeyDoesNothing)
{
    // Has to list the same keys as the command table above; a new command left out here would be
    // expected to do nothing.
    const std::string commands = " 23Zaqz";
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 0; code <= 255; ++code) {
        const auto key = static_cast<unsigned char>(code);
        if (commands.find(static_cast<char>(key)) != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(code);
        for (const Settings& start : {defaultSettings, unusualSettings()}) {
            Settings s = start;
            EXPECT_EQ(applyKey(s, key), KeyEffect::None);
            expectSameSettings(s, start);
        }
    }
}

// 'Z' is a command in its own right, so case matters. Both presses act on the same copy, and one
// comparison at the end covers them.
TEST(Keyboard, UpperCaseAAndQAreNotCommands)
{
    Settings s = defaultSettings;
    EXPECT_EQ(applyKey(s, 'A'), KeyEffect::None);
    EXPECT_EQ(applyKey(s, 'Q'), KeyEffect::None);
    expectSameSettings(s, defaultSettings);
}

} // namespace
