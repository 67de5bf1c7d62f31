// advanceField in the real context (it draws every body): the refill in sequence
// order, the exact spin and fall of every body, the floor test and the replacements.

#include "app/callbacks.h"
#include "app/settings.h"
#include "field/field.h"
#include "gl_fixture.h"
#include "support/random_source.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gltest {
namespace {

// --- values worked out independently ---

// The first body of the run, from the generator's first 24 outputs after seed 1
// (worked out with Python's exact arithmetic): its spin axis comes from the fifth ball
// point (outputs 13 to 15), the rate from output 16, the kind (2, Octahedron) from
// output 17, the colour from 18 to 20 (blue first), the fill style from 21 and the
// place from 22 to 24 (z first).
constexpr std::uint32_t firstAxis[] = {0x3c5be97b, 0x3f4cdf93, 0xbf1976b5};
constexpr std::uint32_t firstSpinRate = 0x42a2451d; // about 81.13
constexpr std::uint32_t firstColor[] = {0x3f2145d3, 0x3f3221f3, 0x3f03a6a7};
constexpr std::uint32_t firstPosition[] = {0x4093de0b, 0xc05d1c1c, 0x423f2e21};

constexpr double defaultFallScale = 12.5; // boxHalfZ * 0.25 with the default box

// The lowering of one call: -(effectiveRadius * fallScale * frameDelta) in double,
// rounded to float once.
float fallStep(const Solid& body, float dt)
{
    const double sx = body.scale.x;
    const double sy = body.scale.y;
    const double sz = body.scale.z;
    const double effectiveRadius = std::sqrt((sx * sx + sy * sy) + sz * sz) * body.boundingRadius;
    return static_cast<float>(-(effectiveRadius * defaultFallScale * dt));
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

// Built the way the field must build a body, from the shared source.
std::unique_ptr<Solid> referenceBody()
{
    auto body = std::make_unique<Solid>(Sphere, 1.0F, 32, 16, static_cast<float>(std::sqrt(4.0 / 3.0)), 0.3F, 1.0F,
                                        1.0F, 3.0F);
    body->randomize();
    RandomSource* source = RandomSource::instance();
    const auto z = static_cast<float>(source->realBetween(-50.0F, 50.0F));
    const auto y = static_cast<float>(source->realBetween(-7.5F, 7.5F));
    const auto x = static_cast<float>(source->realBetween(-10.0F, 10.0F));
    body->position = {x, y, z};
    return body;
}

::testing::AssertionResult sameVector(const char* what, Vector3 got, Vector3 want)
{
    if (bits(got.x) == bits(want.x) && bits(got.y) == bits(want.y) && bits(got.z) == bits(want.z)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " (" << got.x << ", " << got.y << ", " << got.z << ") instead of ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

void expectSameBody(const Solid& got, const Solid& want)
{
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.filled, want.filled);
    EXPECT_EQ(bits(got.boundingRadius), bits(want.boundingRadius));
    EXPECT_EQ(bits(got.spinRate), bits(want.spinRate));
    EXPECT_EQ(bits(got.angle), bits(want.angle));
    EXPECT_EQ(bits(got.edge), bits(want.edge));
    EXPECT_TRUE(sameVector("spin axis", got.spinAxis, want.spinAxis));
    EXPECT_TRUE(sameVector("colour", got.color, want.color));
    EXPECT_TRUE(sameVector("scale", got.scale, want.scale));
    EXPECT_TRUE(sameVector("centre offset", got.centerOffset, want.centerOffset));
    EXPECT_TRUE(sameVector("position", got.position, want.position));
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

TEST_F(Field, FirstCallCreatesThirtyFiveBodiesAndTheFirstIsTheKnownOne)
{
    fillWithoutMoving();
    const Solid& first = *bodies().front();
    EXPECT_EQ(first.kind, Octahedron);
    EXPECT_TRUE(first.filled);
    EXPECT_EQ(bits(first.spinRate), firstSpinRate);
    EXPECT_EQ(bits(first.spinAxis.x), firstAxis[0]);
    EXPECT_EQ(bits(first.spinAxis.y), firstAxis[1]);
    EXPECT_EQ(bits(first.spinAxis.z), firstAxis[2]);
    EXPECT_EQ(bits(first.color.x), firstColor[0]);
    EXPECT_EQ(bits(first.color.y), firstColor[1]);
    EXPECT_EQ(bits(first.color.z), firstColor[2]);
    EXPECT_EQ(bits(first.position.x), firstPosition[0]);
    EXPECT_EQ(bits(first.position.y), firstPosition[1]);
    EXPECT_EQ(bits(first.position.z), firstPosition[2]);
    EXPECT_EQ(first.angle, 0.0F);
    EXPECT_EQ(first.boundingRadius, 1.0F);
    EXPECT_TRUE(sameVector("scale", first.scale, {1, 1, 1}));
    // The field's geometry.
    EXPECT_EQ(first.radius, 1.0F);
    EXPECT_EQ(first.slices, 32);
    EXPECT_EQ(first.stacks, 16);
    EXPECT_EQ(first.edge, static_cast<float>(std::sqrt(4.0 / 3.0)));
    EXPECT_EQ(first.innerRadius, 0.3F);
    EXPECT_EQ(first.baseRadius, 1.0F);
    EXPECT_EQ(first.topRadius, 1.0F);
    EXPECT_EQ(first.height, 3.0F);
    EXPECT_EQ(first.lineWidth, 2.0F);
}

TEST_F(Field, FirstCallBuildsEveryBodyInSequenceOrderAndDrawsThemAll)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fillWithoutMoving();
    const Image drawnByTheField = Image::read(GL_BACK);
    const std::uint32_t stateAfterField = randomState();

    RandomSource::instance()->setSeed(1);
    std::vector<std::unique_ptr<Solid>> expected;
    for (int i = 0; i < 35; ++i) {
        expected.push_back(referenceBody());
    }
    EXPECT_EQ(randomState(), stateAfterField) << "the field drew a different number of random values";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "body " << i);
        expectSameBody(*bodies()[i], *expected[i]);
    }

    // Drawn once each, in order, as the bodies draw themselves.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto& body : bodies()) {
        body->draw(0);
    }
    const Image drawnHere = Image::read(GL_BACK);
    EXPECT_GT(drawnByTheField.countLit(), 2000);
    EXPECT_TRUE(drawnByTheField == drawnHere);
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), identity());
}

TEST_F(Field, ATimedFirstCallSpinsLowersAndDrawsEachNewBodyOnce)
{
    // With the longest step one of the first 35 bodies, created just above the floor,
    // falls through it in its very first call: it is drawn there and removed at once.
    constexpr float dt = 0.05F;
    std::vector<std::unique_ptr<Solid>> expected;
    for (int i = 0; i < 35; ++i) {
        expected.push_back(referenceBody());
        Solid& want = *expected.back();
        want.angle = spun(0, want.spinRate, dt);
        want.position.z = lowered(want.position.z, fallStep(want, dt));
    }
    std::vector<const Solid*> staying;
    for (const auto& want : expected) {
        if (!(want->position.z < -50.0F)) {
            staying.push_back(want.get());
        }
    }
    ASSERT_EQ(staying.size(), 34U);

    RandomSource::instance()->setSeed(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    frameDelta = dt;
    advanceField();
    const Image drawnByTheField = Image::read(GL_BACK);
    ASSERT_EQ(bodies().size(), staying.size());
    for (std::size_t i = 0; i < staying.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "body " << i);
        expectSameBody(*bodies()[i], *staying[i]);
    }
    // Each drawn where the call left it, turned and lowered first, the one that left
    // included.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto& body : expected) {
        body->draw(0);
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
        Solid& body = *bodies()[i];
        body.position.z = onTheFloorAfter(fallStep(body, step));
        ASSERT_EQ(lowered(body.position.z, fallStep(body, step)), -50.0F);
    }
    for (std::size_t i : c.leaving) {
        Solid& body = *bodies()[i];
        body.position.z = std::nextafter(onTheFloorAfter(fallStep(body, step)), -100.0F);
        ASSERT_LT(lowered(body.position.z, fallStep(body, step)), -50.0F);
    }
    const std::vector<Snapshot> before = snapshot();
    const std::set<std::size_t> leaving(c.leaving.begin(), c.leaving.end());
    const std::uint32_t state = randomState();

    frameDelta = step;
    advanceField();

    // Removed in this call, the order of the rest kept, each of them spun and lowered
    // exactly once, and no random value drawn.
    std::vector<Snapshot> kept;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (leaving.count(i) == 0) {
            kept.push_back(before[i]);
        }
    }
    ASSERT_EQ(bodies().size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "remaining body " << i);
        const Solid& body = *bodies()[i];
        EXPECT_EQ(&body, kept[i].body);
        EXPECT_EQ(bits(body.angle), bits(spun(kept[i].angle, body.spinRate, step)));
        EXPECT_TRUE(sameVector("position", body.position,
                               {kept[i].position.x, kept[i].position.y,
                                lowered(kept[i].position.z, fallStep(body, step))}));
    }
    for (std::size_t i : c.onFloor) {
        EXPECT_EQ(before[i].body->position.z, -50.0F) << "body " << i << " should be exactly on the floor";
    }
    EXPECT_EQ(randomState(), state);

    // The next call appends the replacements at the back, built from the sequence
    // where it stood, and lowers them once before they are first drawn.
    RandomSource::instance()->setSeed(state);
    std::vector<std::unique_ptr<Solid>> replacements;
    for (std::size_t i = 0; i < c.leaving.size(); ++i) {
        replacements.push_back(referenceBody());
    }
    const std::uint32_t stateAfterReplacements = randomState();
    RandomSource::instance()->setSeed(state);
    // Another lowering would take the ones on the floor out too.
    liftAllTo(0.0F);
    const std::vector<Snapshot> beforeRefill = snapshot();

    advanceField();

    ASSERT_EQ(bodies().size(), 35U);
    EXPECT_EQ(randomState(), stateAfterReplacements);
    for (std::size_t i = 0; i < beforeRefill.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "older body " << i);
        const Solid& body = *bodies()[i];
        EXPECT_EQ(&body, beforeRefill[i].body);
        EXPECT_EQ(bits(body.angle), bits(spun(beforeRefill[i].angle, body.spinRate, step)));
        EXPECT_EQ(bits(body.position.z), bits(lowered(beforeRefill[i].position.z, fallStep(body, step))));
    }
    for (std::size_t j = 0; j < replacements.size(); ++j) {
        SCOPED_TRACE(::testing::Message() << "replacement " << j);
        Solid& want = *replacements[j];
        want.angle = spun(0, want.spinRate, step);
        want.position.z = lowered(want.position.z, fallStep(want, step));
        expectSameBody(*bodies()[beforeRefill.size() + j], want);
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
