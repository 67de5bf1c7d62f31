// advanceField in the real context (it draws every body): the refill in sequence
// order, the exact spin and fall of every body, the floor test and the replacements.

#include "app/callbacks.h"
#include "app/settings.h"
#include "field/field.h"
#include "gl_fixture.h"
#include "known_bodies.h"
#include "support/random_source.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace gltest {
namespace {

// --- values worked out independently ---

// Body 15 starts 0.18 above the floor and is the one the longest first step takes out.
constexpr std::size_t leavesOnALongFirstStep = 14;

constexpr double defaultFallScale = 12.5; // boxHalfZ * 0.25 with the default box

// sqrt(sx^2 + sy^2 + sz^2) * boundingRadius in double, as the lowering uses it.
double effectiveRadiusOf(Vector3 scale, float boundingRadius)
{
    const double sx = scale.x;
    const double sy = scale.y;
    const double sz = scale.z;
    return std::sqrt((sx * sx + sy * sy) + sz * sz) * boundingRadius;
}

// The lowering of one call: -(effectiveRadius * fallScale * frameDelta) in double,
// rounded to float once.
float fallStep(double effectiveRadius, float dt) { return static_cast<float>(-(effectiveRadius * defaultFallScale * dt)); }

float fallStep(const Solid& body, float dt) { return fallStep(effectiveRadiusOf(body.scale, body.boundingRadius), dt); }

float fallStep(const KnownBody& body, float dt)
{
    const float s = floatOf(body.scale);
    return fallStep(effectiveRadiusOf({s, s, s}, floatOf(body.boundingRadius)), dt);
}

float lowered(float z, float step) { return static_cast<float>(static_cast<double>(z) + step); }

float spun(float angle, float rate, float dt)
{
    return static_cast<float>(static_cast<double>(dt) * rate + angle);
}

// A z from which this call's lowering lands exactly on the floor.
float onTheFloorAfter(float step)
{
    return static_cast<float>(-defaultSettings.boxHalfZ - step);
}

::testing::AssertionResult sameVector(const char* what, Vector3 got, Vector3 want)
{
    if (bits(got.x) == bits(want.x) && bits(got.y) == bits(want.y) && bits(got.z) == bits(want.z)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " (" << got.x << ", " << got.y << ", " << got.z << ") instead of ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

// A known body as the field must hold it, with its angle and height after the calls so far.
void expectKnownBody(const Solid& got, const KnownBody& want, float angle, float z)
{
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.filled, want.filled);
    EXPECT_EQ(bits(got.boundingRadius), want.boundingRadius);
    EXPECT_EQ(bits(got.spinRate), want.spinRate);
    EXPECT_EQ(bits(got.angle), bits(angle));
    EXPECT_TRUE(sameVector("spin axis", got.spinAxis, vectorOf(want.spinAxis)));
    EXPECT_TRUE(sameVector("colour", got.color, vectorOf(want.color)));
    const float s = floatOf(want.scale);
    EXPECT_TRUE(sameVector("scale", got.scale, {s, s, s}));
    EXPECT_TRUE(sameVector("centre offset", got.centerOffset, {0, 0, floatOf(want.centerOffsetZ)}));
    const Vector3 start = vectorOf(want.position);
    EXPECT_TRUE(sameVector("position", got.position, {start.x, start.y, z}));
}

void expectKnownBodyAtRest(const Solid& got, const KnownBody& want)
{
    expectKnownBody(got, want, 0.0F, floatOf(want.position[2]));
}

// The field's geometry, the same for every body.
void expectFieldGeometry(const Solid& body)
{
    EXPECT_EQ(bits(body.radius), bits(1.0F));
    EXPECT_EQ(body.slices, 32);
    EXPECT_EQ(body.stacks, 16);
    EXPECT_EQ(bits(body.edge), 0x3f93cd3aU); // python3: f32(sqrt(4/3))
    EXPECT_EQ(bits(body.innerRadius), 0x3e99999aU); // f32(0.3)
    EXPECT_EQ(bits(body.baseRadius), bits(1.0F));
    EXPECT_EQ(bits(body.topRadius), bits(1.0F));
    EXPECT_EQ(bits(body.height), bits(3.0F));
    EXPECT_EQ(bits(body.lineWidth), bits(2.0F));
}

// A body with a known body's state at the given angle and height, to draw it as the
// field should have.
Solid solidLike(const KnownBody& known, float angle, float z)
{
    Solid body(static_cast<SolidKind>(known.kind), 1.0F, 32, 16, floatOf(0x3f93cd3aU), floatOf(0x3e99999aU), 1.0F,
               1.0F, 3.0F);
    body.filled = known.filled;
    body.boundingRadius = floatOf(known.boundingRadius);
    body.spinRate = floatOf(known.spinRate);
    body.spinAxis = vectorOf(known.spinAxis);
    body.color = vectorOf(known.color);
    const float s = floatOf(known.scale);
    body.scale = {s, s, s};
    body.centerOffset = {0, 0, floatOf(known.centerOffsetZ)};
    body.angle = angle;
    const Vector3 start = vectorOf(known.position);
    body.position = {start.x, start.y, z};
    return body;
}

std::vector<const Solid*> order()
{
    std::vector<const Solid*> pointers;
    for (const auto& body : bodies()) {
        pointers.push_back(body.get());
    }
    return pointers;
}

struct Snapshot {
    const Solid* body;
    Vector3 position;
    float angle;
};

std::vector<Snapshot> snapshot()
{
    std::vector<Snapshot> all;
    for (const auto& body : bodies()) {
        all.push_back({body.get(), body->position, body->angle});
    }
    return all;
}

std::uint32_t randomState() { return RandomSource::instance()->current; }

class Field : public SceneTest {
protected:
    // The field after its first frame, drawn before any timed step.
    static void fillWithoutMoving()
    {
        frameDelta = 0;
        advanceField();
        ASSERT_EQ(bodies().size(), 35U);
    }

    // Every body well inside the box, so that only the ones a case places can leave.
    static void liftAllTo(float z)
    {
        for (const auto& body : bodies()) {
            body->position.z = z;
        }
    }
};

TEST_F(Field, FirstCallCreatesTheKnownThirtyFiveBodiesInSequenceOrder)
{
    fillWithoutMoving();
    for (std::size_t i = 0; i < bodies().size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "body " << i);
        expectKnownBodyAtRest(*bodies()[i], knownBodies[i]);
        expectFieldGeometry(*bodies()[i]);
    }
    EXPECT_EQ(randomState(), stateAfter35Bodies) << "the field drew a different number of random values";
}

TEST_F(Field, FirstCallDrawsEveryBodyOnceInOrder)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fillWithoutMoving();
    const Image drawnByTheField = Image::read(GL_BACK);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::size_t i = 0; i < 35; ++i) {
        solidLike(knownBodies[i], 0.0F, floatOf(knownBodies[i].position[2])).draw(0);
    }
    EXPECT_GT(drawnByTheField.countLit(), 2000);
    EXPECT_TRUE(drawnByTheField == Image::read(GL_BACK));
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
}

TEST_F(Field, ATimedFirstCallSpinsLowersAndDrawsEachNewBodyOnce)
{
    // With the longest step one of the first 35 bodies, created just above the floor,
    // falls through it in its very first call: it is drawn there and removed at once.
    ASSERT_LT(floatOf(knownBodies[leavesOnALongFirstStep].zAfterLongStep), -50.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frameDelta = 0.05F;
    advanceField();
    const Image drawnByTheField = Image::read(GL_BACK);

    ASSERT_EQ(bodies().size(), 34U);
    std::size_t at = 0;
    for (std::size_t i = 0; i < 35; ++i) {
        if (i == leavesOnALongFirstStep) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "body " << i);
        const KnownBody& want = knownBodies[i];
        expectKnownBody(*bodies()[at++], want, floatOf(want.angleAfterLongStep), floatOf(want.zAfterLongStep));
    }
    EXPECT_EQ(randomState(), stateAfter35Bodies);
    // Each drawn where the call left it, turned and lowered first, the one that left
    // included.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::size_t i = 0; i < 35; ++i) {
        const KnownBody& known = knownBodies[i];
        solidLike(known, floatOf(known.angleAfterLongStep), floatOf(known.zAfterLongStep)).draw(0);
    }
    EXPECT_TRUE(drawnByTheField == Image::read(GL_BACK));
}

TEST_F(Field, WithFrameDeltaZeroNothingMovesTurnsOrLeaves)
{
    fillWithoutMoving();
    bodies()[4]->position.z = -50.0F; // on the floor, not below it
    const std::vector<Snapshot> before = snapshot();
    const std::uint32_t state = randomState();
    for (int frame = 0; frame < 3; ++frame) {
        advanceField();
    }
    const std::vector<Snapshot> after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].body, before[i].body) << "body " << i << " was replaced";
        EXPECT_TRUE(sameVector("position", after[i].position, before[i].position)) << "body " << i;
        EXPECT_EQ(bits(after[i].angle), bits(before[i].angle)) << "body " << i;
    }
    EXPECT_EQ(randomState(), state);
}

struct FloorCase {
    const char* name;
    std::vector<std::size_t> leaving;  // placed to end just below the floor
    std::vector<std::size_t> onFloor;  // placed to end exactly on it
};

class FloorTest : public Field, public ::testing::WithParamInterface<FloorCase> {};

constexpr float step = 0.0173F;

TEST_P(FloorTest, BelowLeavesOnStaysRefillNext)
{
    const FloorCase c = GetParam();
    fillWithoutMoving();
    // From z = 0 a body ends at exactly its lowering, so every bit of it shows.
    liftAllTo(0.0F);
    for (std::size_t i : c.onFloor) {
        bodies()[i]->position.z = onTheFloorAfter(fallStep(knownBodies[i], step));
        ASSERT_EQ(lowered(bodies()[i]->position.z, fallStep(knownBodies[i], step)), -50.0F);
    }
    for (std::size_t i : c.leaving) {
        bodies()[i]->position.z = std::nextafter(onTheFloorAfter(fallStep(knownBodies[i], step)), -100.0F);
        ASSERT_LT(lowered(bodies()[i]->position.z, fallStep(knownBodies[i], step)), -50.0F);
    }
    const std::vector<Snapshot> before = snapshot();
    const std::set<std::size_t> leaving(c.leaving.begin(), c.leaving.end());

    frameDelta = step;
    advanceField();

    // Removed in this call, the order of the rest kept, each of them spun and lowered
    // exactly once, and no random value drawn.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (leaving.count(i) == 0) {
            kept.push_back(i);
        }
    }
    ASSERT_EQ(bodies().size(), kept.size());
    for (std::size_t at = 0; at < kept.size(); ++at) {
        SCOPED_TRACE(::testing::Message() << "body " << kept[at]);
        const Snapshot& was = before[kept[at]];
        const KnownBody& known = knownBodies[kept[at]];
        const Solid& body = *bodies()[at];
        EXPECT_EQ(&body, was.body);
        EXPECT_EQ(bits(body.angle), bits(spun(was.angle, floatOf(known.spinRate), step)));
        EXPECT_TRUE(sameVector("position", body.position,
                               {was.position.x, was.position.y, lowered(was.position.z, fallStep(known, step))}));
    }
    for (std::size_t i : c.onFloor) {
        EXPECT_EQ(before[i].body->position.z, -50.0F) << "body " << i << " should be exactly on the floor";
    }
    EXPECT_EQ(randomState(), stateAfter35Bodies);

    // The next call appends the replacements at the back, the run's next bodies, and
    // lowers them once before they are first drawn. Another lowering would take the
    // ones on the floor out too, so everything is lifted first.
    liftAllTo(0.0F);
    const std::vector<Snapshot> beforeRefill = snapshot();

    advanceField();

    ASSERT_EQ(bodies().size(), 35U);
    EXPECT_EQ(randomState(), stateAfterReplacements[c.leaving.size()]);
    for (std::size_t at = 0; at < beforeRefill.size(); ++at) {
        SCOPED_TRACE(::testing::Message() << "body " << kept[at]);
        const KnownBody& known = knownBodies[kept[at]];
        const Solid& body = *bodies()[at];
        EXPECT_EQ(&body, beforeRefill[at].body);
        EXPECT_EQ(bits(body.angle), bits(spun(beforeRefill[at].angle, floatOf(known.spinRate), step)));
        EXPECT_EQ(bits(body.position.z), bits(lowered(0.0F, fallStep(known, step))));
    }
    for (std::size_t j = 0; j < c.leaving.size(); ++j) {
        SCOPED_TRACE(::testing::Message() << "replacement " << j);
        const KnownBody& want = knownBodies[35 + j];
        expectKnownBody(*bodies()[beforeRefill.size() + j], want, spun(0.0F, floatOf(want.spinRate), step),
                        lowered(floatOf(want.position[2]), fallStep(want, step)));
    }
}

const FloorCase floorCases[] = {
    {"OneLeaves", {5}, {}},
    {"ExactlyOnTheFloorStays", {}, {7}},
    {"NeighboursLeaveTogether", {3, 4}, {}},
    {"FirstAndLast", {0, 34}, {}},
    {"LastTwo", {33, 34}, {}},
    {"ThreeInARowBetweenTwoOnTheFloor", {10, 11, 12}, {9, 13}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FloorTest, ::testing::ValuesIn(floorCases),
                         [](const ::testing::TestParamInfo<FloorCase>& info) { return info.param.name; });

TEST_F(Field, ABodyLeavingIsDrawnAtItsFinalPlaceFirst)
{
    fillWithoutMoving();
    liftAllTo(10.0F);
    // A green sphere that ends just below the floor, right in front of the camera,
    // which sits 5 units below the floor.
    Solid& body = *bodies()[20];
    body.kind = Sphere;
    body.scale = {1, 1, 1};
    body.updateBoundingRadius();
    body.color = {0, 1, 0};
    body.filled = true;
    body.position = {0.0F, -0.6F, std::nextafter(onTheFloorAfter(fallStep(body, step)), -100.0F)};
    const Point finalPlace{0.0, -0.6, lowered(body.position.z, fallStep(body, step))};

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frameDelta = step;
    advanceField();
    EXPECT_EQ(bodies().size(), 34U);
    const Image image = Image::read(GL_BACK);
    const WindowPoint p = project(expectedProjection(true, 0.8, 4.0 / 3.0), finalPlace);
    EXPECT_EQ(hueOf(image.at(static_cast<int>(p.x), static_cast<int>(p.y))), Hue::Green);
}

struct CountStep {
    std::int32_t solidCount;
    std::size_t size;
};

struct CountCase {
    const char* name;
    std::vector<CountStep> steps;
};

class SolidCountTest : public Field, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SolidCountTest, IsReadAfreshRefillOnlyAdds)
{
    std::vector<const Solid*> previous;
    for (const CountStep& s : GetParam().steps) {
        SCOPED_TRACE(::testing::Message() << "solidCount " << s.solidCount);
        settings.solidCount = s.solidCount;
        advanceField();
        ASSERT_EQ(bodies().size(), s.size);
        const std::vector<const Solid*> now = order();
        EXPECT_TRUE(std::equal(previous.begin(), previous.end(), now.begin())) << "older bodies moved or went";
        previous = now;
    }
}

const CountCase countCases[] = {
    {"GrowsAndNeverShrinks", {{5, 5}, {8, 8}, {2, 8}, {0, 8}, {9, 9}}},
    {"ZeroAndNegativeMakeNone", {{0, 0}, {-1, 0}, {std::numeric_limits<std::int32_t>::min(), 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SolidCountTest, ::testing::ValuesIn(countCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

} // namespace
} // namespace gltest
