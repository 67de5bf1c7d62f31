// Every call the program makes to GLUT, GLU and OpenGL, compared call by call with
// lists written out here: the window set-up in main, initGraphics, the reshape, each
// key, each kind in each style, the field's first frame and the space key's frame.
// Numbers the program must compute are worked out by hand or with python3 and written
// as literals (the far plane is sqrt(20^2 + 15.75^2 + 105^2) = 108.04194787211122).

#include "app/callbacks.h"
#include "app/graphics.h"
#include "app/settings.h"
#include "expected_calls.h"
#include "field/field.h"
#include "gl_call_log.h"
#include "gl_fixture.h"
#include "known_bodies.h"
#include "render/frame.h"
#include "scripted_clock.h"
#include "solids/solid.h"
#include "support/frame_timer.h"

#include <GL/freeglut.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Declared in the global namespace, since inside gltest it would name a different function;
// ProgramEntry calls it as the program's main.
int programMain(int argc, char** argv);

namespace gltest {
namespace {

// The distance from the eye of lookAt, (0, -0.75, -55), to the farthest corners of the box, (20,
// 15, 50) and (-20, 15, 50): 20 across, 15 + 0.75 = 15.75 and 50 + 55 = 105. A corner's depth
// cannot exceed its distance, so the far plane cuts off nothing of the box.
constexpr double farPlane = 108.04194787211122;
// Up is +z and the eye looks almost straight along it; the -0.75 in y keeps the two from being
// parallel, for which gluLookAt has no defined view.
const std::string lookAt = "gluLookAt(0, -0.75, -55, 0, 0, 0, 0, 0, 1)";

// The numbers come as text because the log is compared as text. No matrix mode is selected between
// gluPerspective and gluLookAt, so the view goes into the projection matrix and the modelview
// stays identity outside the bodies.
Calls perspectiveLoad(const std::string& fieldOfView, const std::string& aspect)
{
    return {"matrixMode projection", "loadIdentity",
            "gluPerspective(" + fieldOfView + ", " + aspect + ", 0.1, " + number(farPlane) + ")", lookAt};
}

Calls orthographicLoad(const std::string& bounds)
{
    return {"matrixMode projection", "loadIdentity", "glOrtho(" + bounds + ", -50, 50)"};
}

Calls lightingOn()
{
    Calls calls{"enable lighting",
                "material front specular (0.6, 0.6, 0.6, 1)",
                "material front shininess (2)",
                "material (1, 1, 1, 1)",
                "lightModel light_model_ambient (0.75, 0.75, 0.75, 1)",
                "disable light0",
                "disable light1",
                "disable light2",
                "disable light3"};
    // Each row holds the name, then ambient, position, diffuse and specular, in the order the
    // calls are made. A fourth position component of 0 makes the light directional.
    const char* const lights[4][5] = {
        {"light0", "(0.1, 0.1, 0.1, 1)", "(-1, -0.5, -1, 0)", "(0.1, 0.1, 0.4, 1)", "(0.1, 0.1, 0.4, 1)"},
        {"light1", "(0, 0, 0, 0)", "(1, -0.5, -1, 0)", "(0.4, 0.1, 0.1, 1)", "(0.4, 0.1, 0.1, 1)"},
        {"light2", "(0, 0, 0, 0)", "(0, 1, -1, 0)", "(0.1, 0.4, 0.1, 1)", "(0.1, 0.4, 0.1, 1)"},
        {"light3", "(0, 0, 0, 0)", "(0, 0, 1, 0)", "(0.25, 0.25, 0.25, 1)", "(0.25, 0.25, 0.25, 1)"},
    };
    for (const auto& light : lights) {
        const std::string id = light[0];
        append(calls, {"enable " + id, "light " + id + " ambient " + light[1], "light " + id + " position " + light[2],
                       "light " + id + " diffuse " + light[3], "light " + id + " specular " + light[4]});
    }
    return calls;
}

// initGraphics: the zoom factor 1 projection, then blending, smoothing, shading, depth
// and the lighting; the frame timer's minimum is no GL call (graphics_state_test).
Calls initGraphicsCalls(bool lighting)
{
    Calls calls{"clearColor (0, 0, 0, 0)"};
    append(calls, perspectiveLoad("45", "1.3333333333333333"));
    append(calls, {"enable blend", "blendFunc src_alpha one_minus_src_alpha", "enable line_smooth", "shadeModel flat",
                   "enable depth_test"});
    append(calls, lighting ? lightingOn() : Calls{"disable lighting"});
    return calls;
}

// --- main: the window, the callbacks, initGraphics, the main loop ---

struct EntryCase {
    const char* name;
    double aspect;
    std::string windowSize;
};

class ProgramEntry : public GlTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ProgramEntry, SetsUpTheWindowRegistersTheCallbacksAndEntersTheLoop)
{
    const EntryCase& c = GetParam();
    settings.aspect = c.aspect;
    char name[] = "kelvane";
    char option[] = "-unknown";
    char* argv[] = {name, option, nullptr};
    // The pointer's text is taken before the run; glutInit must be handed this very array, with
    // argc still 2.
    const std::string address = pointer(argv);
    Calls want{"glutInit(argc 2, argv " + address + ")",
               "glutInitDisplayMode(" + number(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH) + ")",
               "glutInitWindowSize" + c.windowSize,
               "glutInitWindowPosition(100, 150)",
               "glutCreateWindow(\"Kelvane 3, Halloween, 2003, Brannoch\")",
               "glutDisplayFunc(drawFrame)",
               "glutReshapeFunc(onReshape)",
               "glutKeyboardFunc(onKeyboard)",
               "glutMouseFunc(onPointer)",
               "glutMotionFunc(onPointer)",
               "glutIdleFunc(onIdle)"};
    // Its lines begin with clearColor, matrixMode, loadIdentity and gluPerspective, so index 3 is
    // the line with the aspect. A line added before it in initGraphicsCalls or perspectiveLoad
    // would shift that index.
    Calls init = initGraphicsCalls(true);
    // initGraphics loads the projection with the aspect of the moment.
    init[3] = "gluPerspective(45, " + number(c.aspect) + ", 0.1, " + number(farPlane) + ")";
    append(want, init);
    want.emplace_back("glutMainLoop()");
    {
        CallLog log;
        programMain(2, argv);
        EXPECT_TRUE(sameCalls(log.lines(), want));
    }
    // Setting the minimum leaves no line in the log, so it is read from the global timer; the
    // comparison is exact, not within a tolerance.
    EXPECT_EQ(frameTimer.minFrameTime, 1.0 / 60.0);
}

const EntryCase entryCases[] = {
    {"Defaults", 4.0 / 3.0, "(640, 480)"},
    // 640 / 1.5 = 426.67: the height truncates toward zero.
    {"HeightTruncated", 1.5, "(640, 426)"},
};

// The case's name becomes part of the test's name, so googletest needs it unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Windows, ProgramEntry, ::testing::ValuesIn(entryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

using InitGraphicsCalls = GlTest;

TEST_F(InitGraphicsCalls, MakesExactlyTheSetUpCallsInOrder)
{
    // The second pass follows the first in the same test, and still the full list is expected, so
    // a call skipped because its state is already set would fail.
    for (const bool lighting : {true, false}) {
        SCOPED_TRACE(lighting ? "lighting on" : "lighting off");
        settings.lighting = lighting;
        CallLog log;
        initGraphics();
        EXPECT_TRUE(sameCalls(log.lines(), initGraphicsCalls(lighting)));
    }
}

// --- the reshape ---

struct ReshapeCase {
    const char* name;
    bool perspective;
    double zoom;
    int width;
    int height;
    Calls projection;
};

class ReshapeCalls : public SceneTest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(ReshapeCalls, ReloadsTheProjectionThenSetsTheViewport)
{
    const ReshapeCase& c = GetParam();
    settings.perspective = c.perspective;
    settings.zoom = c.zoom;
    Calls want = c.projection;
    want.push_back("viewport (0, 0, " + number(c.width) + ", " + number(c.height) + ")");
    CallLog log;
    onReshape(c.width, c.height);
    EXPECT_TRUE(sameCalls(log.lines(), want));
}

// The aspect is width over height in floating point: 640 / 0 gives infinity, printed inf, and is
// passed on. Orthographic bounds follow the zoom alone, so 300 by 700 at zoom 2 still gives 40 and
// 30. The literal 0.64 gives 28.8, while the product 0.8 * 0.8 of the zoom key gives a slightly
// larger number.
const ReshapeCase reshapeCases[] = {
    // 45 * 0.8 is the double 36; 800 / 400 = 2.
    {"Perspective800By400", true, 0.8, 800, 400, perspectiveLoad("36", "2")},
    {"PerspectiveZoomedIn", true, 0.64, 640, 480, perspectiveLoad("28.8", "1.3333333333333333")},
    {"PerspectiveHeightZero", true, 0.8, 640, 0, perspectiveLoad("36", "inf")},
    {"Orthographic800By400", false, 0.8, 800, 400, orthographicLoad("-16, 16, -12, 12")},
    {"OrthographicZoom2", false, 2.0, 300, 700, orthographicLoad("-40, 40, -30, 30")},
};

INSTANTIATE_TEST_SUITE_P(Sizes, ReshapeCalls, ::testing::ValuesIn(reshapeCases),
                         [](const ::testing::TestParamInfo<ReshapeCase>& info) { return info.param.name; });

// --- the keys, from the state of the first frame (zoom 0.8, perspective, 640 by 480) ---

struct KeyCase {
    const char* name;
    unsigned char key;
    Calls calls;
};

Calls emptyFrame()
{
    // The reshape before it left the projection matrix selected.
    Calls frame = frameOpening(GL_PROJECTION);
    append(frame, frameClosing());
    return frame;
}

class KeyCalls : public SceneTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // With no bodies wanted, the space key's frame is the opening and the closing alone, as
        // emptyFrame has it.
        settings.solidCount = 0;
    }
};

TEST_P(KeyCalls, MakeExactlyTheirCalls)
{
    const KeyCase& c = GetParam();
    CallLog log;
    // The quit key ends in a ProgramExit instead of ending the test process. Another key that
    // exited would still fail, as its list has no exit line.
    try {
        onKeyboard(c.key, 17, 23);
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_TRUE(sameCalls(log.lines(), c.calls));
}

// The keys start from zoom 0.8: '3' reloads 45 * 0.8 = 36 although perspective is already on, 'z'
// multiplies the zoom by 0.8 and 'Z' divides it by 0.8. An empty list means that the key must make
// no call at all; for 'a' that holds because pausing only shows in what onIdle does later.
const KeyCase keyCases[] = {
    {"Space", ' ', emptyFrame()},
    {"Two", '2', orthographicLoad("-16, 16, -12, 12")},
    {"Three", '3', perspectiveLoad("36", "1.3333333333333333")},
    // 45 * (0.8 * 0.8) = 28.800000000000004, the product of the double 0.64000000000000001.
    {"ZoomIn", 'z', perspectiveLoad("28.800000000000004", "1.3333333333333333")},
    // 45 * ((1 / 0.8) * 0.8) = 45 exactly.
    {"ZoomOut", 'Z', perspectiveLoad("45", "1.3333333333333333")},
    {"Pause", 'a', {}},
    {"Quit", 'q', {"exit(-1)"}},
    {"UpperA", 'A', {}},
    {"UpperQ", 'Q', {}},
    {"One", '1', {}},
    {"Four", '4', {}},
    {"Escape", 27, {}},
    {"Nul", 0, {}},
    {"Top", 255, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyCalls, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Four events, but one frame expected: idling draws nothing while paused, and the space key draws
// its frame without ending the pause, or the second onIdle would add another.
TEST_F(KeyCalls, PauseThenSpaceDrawsAFrameAndIdleDrawsNothing)
{
    CallLog log;
    onKeyboard('a', 0, 0);
    onIdle();
    onKeyboard(' ', 0, 0);
    onIdle();
    EXPECT_TRUE(sameCalls(log.lines(), emptyFrame()));
}

TEST_F(KeyCalls, MousePointerDoesNothing)
{
    CallLog log;
    for (const int button : {GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON}) {
        for (const int state : {GLUT_DOWN, GLUT_UP}) {
            onPointer(button, state, 320, 240);
        }
    }
    onPointer(5, 7);
    EXPECT_TRUE(sameCalls(log.lines(), {}));
}

// --- each kind in each style ---

// Every geometry field different, so that a shape given the wrong field shows.
constexpr Geometry distinctGeometry{1.5, 7, 5, 0.75, 0.25, 1.25, 0.5, 2.5};

struct StyleCase {
    const char* name;
    bool filled;
    // Any value but 0 forces the wireframe, negative ones too; it does not turn a wireframe body
    // into a filled one.
    int forceWire;
};

constexpr std::array<StyleCase, 4> styleCases{{
    {"Filled", true, 0},
    {"Wire", false, 0},
    {"ForcedWire", true, 1},
    {"WireForcedToo", false, -3},
}};

struct KindStyle {
    std::int32_t kind;
    StyleCase style;
};

class KindStyleCalls : public SceneTest, public ::testing::WithParamInterface<KindStyle> {};

TEST_P(KindStyleCalls, DrawsItsShapeWithItsArgumentsTransformAndColour)
{
    const KindStyle& c = GetParam();
    const Geometry& g = distinctGeometry;
    // The casts to float lose nothing: the values in distinctGeometry are sums of a few powers of
    // two, so the doubles in the expected shape call match exactly.
    Solid body(static_cast<SolidKind>(c.kind), static_cast<float>(g.radius), g.slices, g.stacks,
               static_cast<float>(g.edge), static_cast<float>(g.innerRadius), static_cast<float>(g.baseRadius),
               static_cast<float>(g.topRadius), static_cast<float>(g.height));
    body.filled = c.style.filled;
    body.lineWidth = 3.5F;
    body.position = {1.5F, -2.25F, 3.0F};
    // A zero angle keeps the modelview an exact translation and scale for the state.
    body.angle = 0.0F;
    body.spinAxis = {0.0F, 0.6F, 0.8F};
    body.scale = {1.5F, 0.5F, 2.0F};
    // The offset is applied inside the scale, so the expected translation is 1.5 + 1.5 * 0.125 =
    // 1.6875, -2.25 + 0.5 * -0.25 = -2.375 and 3 + 2 * 0.375 = 3.75.
    body.centerOffset = {0.125F, -0.25F, 0.375F};
    body.color = {0.25F, 0.5F, 0.75F};
    // Set before the log exists, so it is not among the recorded lines. A filled body sets no
    // width and must be drawn with this 5, a wireframe one with its own 3.5.
    glLineWidth(5);

    // The wireframe comes from the Wire shapes or the quadric's line style, so the polygon mode
    // expected below is GL_FILL either way.
    const bool wire = !c.style.filled || c.style.forceWire != 0;
    BodyDraw want{body.position, 0.0F, body.spinAxis, body.scale, body.centerOffset, body.color, std::nullopt,
                  shapeCalls(c.kind, wire, g)};
    if (wire) {
        want.wireWidth = 3.5F;
    }
    // translate (1.5, -2.25, 3), scale (1.5, 0.5, 2), translate (0.125, -0.25, 0.375).
    const DrawState state{wire ? 3.5F : 5.0F,
                          {0.25F, 0.5F, 0.75F, 1},
                          translateScale({1.6875, -2.375, 3.75}, {1.5, 0.5, 2}),
                          2,
                          GL_MODELVIEW,
                          GL_FILL,
                          true};
    CallLog log;
    body.draw(c.style.forceWire);
    EXPECT_TRUE(sameCalls(log.lines(), bodyCalls(want, describe(state))));
}

constexpr std::array<std::int32_t, 10> allKinds{Tetrahedron, Cube,     Octahedron, Dodecahedron, Icosahedron,
                                                Sphere,      Cylinder, Cone,       Torus,        Teapot};
// Indexed by the kind's value, so the names must stand in the order of the values 0 to 9.
constexpr std::array<const char*, 10> kindNames{"Tetrahedron", "Cube",     "Octahedron", "Dodecahedron", "Icosahedron",
                                                "Sphere",      "Cylinder", "Cone",       "Torus",        "Teapot"};

std::vector<KindStyle> kindStyles()
{
    std::vector<KindStyle> all;
    for (const std::int32_t kind : allKinds) {
        for (const StyleCase& style : styleCases) {
            all.push_back({kind, style});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindStyleCalls, ::testing::ValuesIn(kindStyles()),
                         [](const ::testing::TestParamInfo<KindStyle>& info) {
                             return std::string(kindNames[static_cast<std::size_t>(info.param.kind)]) +
                                    info.param.style.name;
                         });

TEST_F(KindStyleCalls, AKindOutsideTheTableDrawsNoShape)
{
    for (const std::int32_t kind : {-1, 10, std::numeric_limits<std::int32_t>::max()}) {
        for (const StyleCase& style : styleCases) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << " " << style.name);
            // Built as a sphere and changed afterwards, so that the constructor is given a kind
            // from the table and only draw meets the strange one.
            Solid body(Sphere, 1.0F, 32, 16, 1.0F, 0.3F, 1.0F, 1.0F, 3.0F);
            body.kind = kind;
            body.filled = style.filled;
            body.angle = 12.5F;
            body.spinAxis = {1, 0, 0};
            body.position = {1, 2, 3};
            body.color = {0.5F, 0.25F, 1};
            const bool wire = !style.filled || style.forceWire != 0;
            // Transform, colour, a wireframe's line width and pop are still expected; only the
            // shape's own lines are left out.
            BodyDraw want{body.position, 12.5F, body.spinAxis, body.scale, body.centerOffset, body.color,
                          std::nullopt, {}};
            if (wire) {
                want.wireWidth = 2.0F;
            }
            CallLog log;
            body.draw(style.forceWire);
            EXPECT_TRUE(sameCalls(log.lines(), bodyCalls(want)));
        }
    }
}

// --- the field's frames ---

BodyDraw knownBodyDrawn(const KnownBody& known, float angle, float z)
{
    const Vector3 start = vectorOf(known.position);
    const float s = floatOf(known.scale);
    BodyDraw body{{start.x, start.y, z},
                  angle,
                  vectorOf(known.spinAxis),
                  {s, s, s},
                  {0, 0, floatOf(known.centerOffsetZ)},
                  vectorOf(known.color),
                  std::nullopt,
                  shapeCalls(known.kind, !known.filled, fieldGeometry)};
    if (!known.filled) {
        body.wireWidth = 2.0F;
    }
    return body;
}

// The first n bodies of a run after one call with the longest step, 0.05 s.
Calls knownBodiesAfterALongStep(std::size_t n)
{
    Calls calls;
    for (std::size_t i = 0; i < n; ++i) {
        const KnownBody& known = knownBodies[i];
        append(calls, bodyCalls(knownBodyDrawn(known, floatOf(known.angleAfterLongStep), floatOf(known.zAfterLongStep))));
    }
    return calls;
}

using FieldCalls = SceneTest;

TEST_F(FieldCalls, ATimedFirstCallDrawsTheThirtyFiveBodiesOnceEachInOrder)
{
    // The one that falls through the floor in this call (body 15) is drawn there too.
    frameDelta = 0.05F;
    CallLog log;
    advanceField();
    // The state each shape is drawn with is pinned by the cases above; here what counts
    // is which bodies are drawn, how often, in which order and where.
    EXPECT_TRUE(sameCalls(withoutState(log.lines()), knownBodiesAfterALongStep(35)));
    // Thirty-five are drawn but thirty-four remain: the body below the floor is removed within the
    // same call, after its drawing.
    EXPECT_EQ(bodies().size(), 34U);
}

class SpaceKey : public SceneTest {
protected:
    void TearDown() override
    {
        // The scripted clock is a local of the test body and is gone when TearDown runs, so the
        // global timer must not go on using it.
        frameTimer = FrameTimer{}; // back on the machine's clock
        SceneTest::TearDown();
    }
};

TEST_F(SpaceKey, DrawsExactlyOneFrameAdvancedByTheLastStepWithoutTheTimer)
{
    settings.solidCount = 3;
    drawFrame(); // the first bodies, before any timed step
    // The timer's construction reading only: one more reading would throw.
    fakes::ScriptedClock clock = fakes::ScriptedClock::withCounter(1'000'000, {0});
    frameTimer = FrameTimer(clock);
    frameDelta = 0.05F; // as the last idle step left it
    // The bodies of the first drawFrame left the modelview matrix selected, unlike the reshape
    // that precedes emptyFrame.
    Calls want = frameOpening(GL_MODELVIEW);
    const auto opening = static_cast<std::ptrdiff_t>(want.size());
    append(want, knownBodiesAfterALongStep(3));
    append(want, frameClosing());
    CallLog log;
    // A tick of the timer would read past the script, and ScriptExhausted would come out here.
    EXPECT_NO_THROW(onKeyboard(' ', 0, 0));
    // The expected bodies carry no state, so it is cut from both lists before they are compared
    // whole.
    EXPECT_TRUE(sameCalls(withoutState(log.lines()), withoutState(want)));
    // The box and axes are drawn in the state the frame opening spells out.
    ASSERT_GE(log.lines().size(), want.size());
    EXPECT_TRUE(sameCalls(Calls(log.lines().begin(), log.lines().begin() + opening),
                          Calls(want.begin(), want.begin() + opening)));
    EXPECT_EQ(bits(frameDelta), bits(0.05F));
    EXPECT_EQ(clock.counterReads, 1);
}

} // namespace
} // namespace gltest
