// advanceField in the real context (it draws every body): the refill in sequence
// order, the exact spin and fall of every body, the floor test and the replacements.

#include "app/callbacks.h"
#include "app/settings.h"
#include "field/field.h"
#include "gl_fixture.h"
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

// The first 38 bodies of a run (the first refill and three replacements), worked out
// with a python3 model of the generator and of the body's construction written from
// their definitions, with struct.pack('f') for each single-precision rounding. Every
// value is a float's bit pattern.
struct KnownBody {
    std::int32_t kind;
    bool filled;
    std::uint32_t boundingRadius;
    std::uint32_t spinRate;
    std::array<std::uint32_t, 3> spinAxis;
    std::array<std::uint32_t, 3> color;
    std::uint32_t scale;         // the same on every axis: 1, or 1/sqrt(3) for a dodecahedron
    std::uint32_t centerOffsetZ; // x and y are 0
    std::array<std::uint32_t, 3> position;
    // After a first call with the longest step, 0.05 s.
    std::uint32_t angleAfterLongStep;
    std::uint32_t zAfterLongStep;
};

constexpr std::array<KnownBody, 38> knownBodies{{
    {Octahedron, true, 0x3f800000, 0x42a2451d, {0x3c5be97b, 0x3f4cdf93, 0xbf1976b5}, {0x3f2145d3, 0x3f3221f3, 0x3f03a6a7},
     0x3f800000, 0x00000000, {0x4093de0b, 0xc05d1c1c, 0x423f2e21}, 0x4081d0e4, 0x423ad99e},
    {Tetrahedron, true, 0x3f800000, 0x4232fe11, {0x3e911c80, 0xbed8c050, 0x3f5c497f}, {0x3f265699, 0x3f6fa4c7, 0x3f5d4f3d},
     0x3f800000, 0x00000000, {0x40880dc1, 0xc0cba08a, 0x41e4f511}, 0x400f31a7, 0x41dc4c0b},
    {Icosahedron, true, 0x3f800000, 0x41d34a1d, {0x3f53af11, 0xbf013637, 0x3e7deff7}, {0x3f09ceb8, 0x3f7ddcac, 0x3f1b4cc5},
     0x3f800000, 0x00000000, {0xc1071bcf, 0xbfaf82b8, 0xc221ba34}, 0x3fa90817, 0xc2260eb7},
    {Cylinder, false, 0x3fe6c15a, 0x42dd9fc4, {0xbeaee5ed, 0x3eb67766, 0x3f5ea1e2}, {0x3f5b4747, 0x3f6116ea, 0x3f356b02},
     0x3f800000, 0xbfc00000, {0x41078413, 0x40626c74, 0x41dbd06a}, 0x40b14c9d, 0x41cc339e},
    {Octahedron, true, 0x3f800000, 0x41ea8b18, {0x3f5e1d2a, 0xbd04e3d1, 0xbefe06e7}, {0x3f24a503, 0x3f41c240, 0x3f200ef9},
     0x3f800000, 0x00000000, {0x4106bdd4, 0x409dd39f, 0x42289afd}, 0x3fbba27a, 0x4224467a},
    {Sphere, false, 0x3f800000, 0x429f7f6a, {0xbf670850, 0x3ea30bad, 0x3e948353}, {0x3f401ac4, 0x3f102cc9, 0x3f666a30},
     0x3f800000, 0x00000000, {0xc10dcbb7, 0x4084c423, 0x4128787c}, 0x407f3243, 0x4117266f},
    {Teapot, false, 0x3f800000, 0x41e7f3ce, {0xbecb1c34, 0x3f09e236, 0x3f3e4a7f}, {0x3f060a9c, 0x3f463da8, 0x3f5d46c0},
     0x3f800000, 0x00000000, {0x40836e81, 0x3fda36e2, 0xc0a89ef0}, 0x3fb98fd8, 0xc0cb430a},
    {Octahedron, true, 0x3f800000, 0x4281006c, {0x3f24758e, 0x3eec82af, 0x3f1c8a52}, {0x3f23877a, 0x3f4bcb6f, 0x3f643518},
     0x3f800000, 0x00000000, {0xc0a1c6e6, 0x408c4ec4, 0xc19e1d09}, 0x404e6713, 0xc1a6c60f},
    {Octahedron, true, 0x3f800000, 0x42467555, {0xbf04de41, 0xbf428ab5, 0xbec85ade}, {0x3f142964, 0x3f6abcbe, 0x3f6e9243},
     0x3f800000, 0x00000000, {0xc107376c, 0xbf8ed735, 0x40adba2e}, 0x401ec444, 0x408b1614},
    {Cube, true, 0x3f800000, 0x4222c413, {0x3dcdbde3, 0x3f4fb5f4, 0xbf1369f2}, {0x3f74e83d, 0x3f2f3b14, 0x3f09c555},
     0x3f800000, 0x00000000, {0x40fb2f28, 0xc0d17710, 0x41701013}, 0x40023676, 0x415ebe06},
    {Cylinder, true, 0x3fe6c15a, 0x41c394e5, {0xbf02a4c4, 0x3dc18ead, 0x3f5ad250}, {0x3f1f85d8, 0x3f2a6b47, 0x3f7ae0e3},
     0x3f800000, 0xbfc00000, {0x40c202be, 0x40a527e0, 0x41cbb379}, 0x3f9c771e, 0x41bc16ac},
    {Icosahedron, true, 0x3f800000, 0x42e0567c, {0x3bde7a37, 0x3ded2896, 0x3f7e4597}, {0x3f4b4d18, 0x3f3d2a28, 0x3f636117},
     0x3f800000, 0x00000000, {0xc1170cfa, 0xc0e951b1, 0xc01a8f5a}, 0x40b37863, 0xc05fd78e},
    {Octahedron, true, 0x3f800000, 0x42e63871, {0x3e6a6134, 0x3eec8777, 0xbf5b5a98}, {0x3f19c150, 0x3f0944a8, 0x3f73153a},
     0x3f800000, 0x00000000, {0x40af5f48, 0xc04ccc2f, 0x4053c9d9}, 0x40b82d27, 0x400e81a6},
    {Teapot, true, 0x3f800000, 0x42f02286, {0x3f2c104d, 0xbed42c5e, 0x3f1d15c6}, {0x3f0eaf50, 0x3f4e9fb7, 0x3f171cb7},
     0x3f800000, 0x00000000, {0xc110da57, 0xc0642753, 0xc23d3c78}, 0x40c01b9f, 0xc24190fb},
    {Icosahedron, true, 0x3f800000, 0x42ac3244, {0xbdb25619, 0x3f5d35a2, 0xbefdd074}, {0x3f6bc6fc, 0x3f6579d0, 0x3f19840f},
     0x3f800000, 0x00000000, {0xc0877692, 0x40905fcd, 0xc2468f4c}, 0x4089c1d0, 0xc24ae3cf},
    {Cone, true, 0x3fe6c15a, 0x423ca70c, {0xbebe611b, 0xbef838a3, 0xbf4aa938}, {0x3f293fed, 0x3f41fd38, 0x3f6e95b2},
     0x3f800000, 0xbf1e6c85, {0xbe3ac734, 0xc0ae021d, 0xc026cb44}, 0x4016ec0a, 0xc091d8d4},
    {Sphere, true, 0x3f800000, 0x42aa3572, {0xbf5b1b0f, 0x3ee39157, 0x3e87613f}, {0x3f4afebe, 0x3f4520f2, 0x3f79c4dc},
     0x3f800000, 0x00000000, {0x3f920106, 0xc0ef17bc, 0xc21ddf45}, 0x40882ac2, 0xc22233c8},
    {Octahedron, false, 0x3f800000, 0x42554e3d, {0x3e2af32c, 0x3f767600, 0x3e59dce0}, {0x3f24731b, 0x3f09a669, 0x3f3af66b},
     0x3f800000, 0x00000000, {0xc0cfeb74, 0x3ff512fd, 0x41e76c97}, 0x402aa4fe, 0x41dec391},
    {Dodecahedron, true, 0x3f800000, 0x42a5a0d7, {0xbee26cdf, 0x3e1b7437, 0xbf624b03}, {0x3f1960f5, 0x3f1c3e2c, 0x3f26aced},
     0x3f13cd3a, 0x00000000, {0x3fed347a, 0xc091fc83, 0x423de467}, 0x408480ac, 0x423b6467},
    {Cube, true, 0x3f800000, 0x4202fcc4, {0x3f2c9777, 0x3f3c7b9f, 0x3d6e9055}, {0x3f39d8d4, 0x3f193059, 0x3f2e9eb9},
     0x3f800000, 0x00000000, {0x40ec9ded, 0xbff474fd, 0xc2014915}, 0x3fd1946d, 0xc2059d98},
    {Cylinder, true, 0x3fe6c15a, 0x429c3292, {0x3e8b3c52, 0xbede46cf, 0xbf5bdbb5}, {0x3f451785, 0x3f6c0206, 0x3f69e8dc},
     0x3f800000, 0xbfc00000, {0x3f2db2c2, 0xc0cdc111, 0x4175c8ee}, 0x4079ea83, 0x41568f55},
    {Tetrahedron, true, 0x3f800000, 0x429b03eb, {0xbe8dd0df, 0x3f32e79a, 0x3f28d2aa}, {0x3f2b83ec, 0x3f2e9522, 0x3f1db2fe},
     0x3f800000, 0x00000000, {0x4046c1f6, 0x3fa2c63a, 0xc23e00c6}, 0x40780645, 0xc2425549},
    {Tetrahedron, true, 0x3f800000, 0x424cd800, {0x3e993614, 0xbf39ca86, 0x3f1e95cb}, {0x3f036c24, 0x3f27e480, 0x3f75edbc},
     0x3f800000, 0x00000000, {0xc0c2d2fa, 0x3e4d2660, 0xc20ab77f}, 0x4023e000, 0xc20f0c02},
    {Sphere, true, 0x3f800000, 0x425b1ddd, {0xbe90df99, 0xbf0f5e49, 0x3f4755c4}, {0x3f37ab87, 0x3f315858, 0x3f55dc0f},
     0x3f800000, 0x00000000, {0xc00cbe16, 0xc05eed8f, 0xc0a9b8db}, 0x402f4b17, 0xc0cc5cf5},
    {Octahedron, true, 0x3f800000, 0x42810f91, {0xbe5c4458, 0xbe94b6dd, 0xbf6eb194}, {0x3f3fae01, 0x3f0c47af, 0x3f1e4571},
     0x3f800000, 0x00000000, {0xbfce3338, 0x4003fea5, 0x410b4eba}, 0x404e7f4f, 0x40f3f95a},
    {Dodecahedron, true, 0x3f800000, 0x42918064, {0xbcefec0d, 0xbf7cdaee, 0x3e1d2d43}, {0x3f2cc096, 0x3f45cda3, 0x3f1a885b},
     0x3f13cd3a, 0x00000000, {0xc0eccdf7, 0xc0e30ab0, 0x41d63024}, 0x4068cd6d, 0x41d13024},
    {Cone, false, 0x3fe6c15a, 0x42ecd2b6, {0xbed23dd4, 0x3e868a59, 0xbf5f84a3}, {0x3f37cd7a, 0x3f750871, 0x3f694670},
     0x3f800000, 0xbf1e6c85, {0xc0b7224a, 0xc09b084a, 0xc1dfeff5}, 0x40bd755f, 0xc1ef8cc2},
    {Cone, true, 0x3fe6c15a, 0x4292f3ef, {0x3f36f1f9, 0x3ecd9efd, 0xbf129e64}, {0x3f533eb2, 0x3f5da88e, 0x3f6339ff},
     0x3f800000, 0xbf1e6c85, {0xc107dbb7, 0x40ec4295, 0xc19ccae7}, 0x406b1fe5, 0xc1ac67b4},
    {Cone, true, 0x3fe6c15a, 0x42da04bf, {0xbeccd9fa, 0xbe9f7acf, 0x3f5ca675}, {0x3f5f873d, 0x3f4fc5e3, 0x3f23162e},
     0x3f800000, 0xbf1e6c85, {0xbde36fa1, 0xbfc12ff4, 0x41f957f2}, 0x40ae6a33, 0x41e9bb26},
    {Dodecahedron, true, 0x3f800000, 0x4267740e, {0x3f0398df, 0xbd8b8d61, 0xbf5ae476}, {0x3f5c90c4, 0x3f639b23, 0x3f690b82},
     0x3f13cd3a, 0x00000000, {0xc0d59ddb, 0x3fa5e73a, 0x41f05ce4}, 0x403929a5, 0x41eb5ce4},
    {Octahedron, false, 0x3f800000, 0x4235af9b, {0xbecb08e3, 0x3efa8e48, 0x3f46d5f7}, {0x3f34f2af, 0x3f580e88, 0x3f404a56},
     0x3f800000, 0x00000000, {0x4119218b, 0xbfff627c, 0xc18bc472}, 0x40115949, 0xc1946d78},
    {Dodecahedron, true, 0x3f800000, 0x428290f3, {0xbf41354d, 0xbde77946, 0xbf256fdf}, {0x3f077be6, 0x3f4a8d4e, 0x3f3be944},
     0x3f13cd3a, 0x00000000, {0x40d64ee0, 0xc000d929, 0x41e80914}, 0x4050e7eb, 0x41e30914},
    {Torus, true, 0x3fa66666, 0x42b9fbcc, {0xbf2ed5ba, 0xbc1396fe, 0x3f3afc34}, {0x3f07bbcd, 0x3f586e53, 0x3f3d72cc},
     0x3f800000, 0x00000000, {0x40887080, 0x3c5a5755, 0x42183588}, 0x4094c970, 0x42129477},
    {Dodecahedron, true, 0x3f800000, 0x42deac81, {0xbf18f3dc, 0x3f329bf2, 0xbeca6376}, {0x3f035dea, 0x3f5946df, 0x3f3300d4},
     0x3f13cd3a, 0x00000000, {0xc052cf6b, 0x3f9490b7, 0xc14310d0}, 0x40b2239b, 0xc14d10d0},
    {Dodecahedron, true, 0x3f800000, 0x41d3e8b0, {0x3e9e6523, 0xbe06cf94, 0xbf7118e5}, {0x3f3976d0, 0x3f341bcf, 0x3f341583},
     0x3f13cd3a, 0x00000000, {0x410729a1, 0xbf705358, 0x413784c5}, 0x3fa986f3, 0x412d84c5},
    {Dodecahedron, true, 0x3f800000, 0x42f00e02, {0x3dabf219, 0x3ec128cf, 0x3f6c1b55}, {0x3f3783b6, 0x3f7ff4be, 0x3f61722f},
     0x3f13cd3a, 0x00000000, {0xc03562ec, 0x40e9b342, 0x41638129}, 0x40c00b35, 0x41598129},
    {Cylinder, true, 0x3fe6c15a, 0x42c07503, {0x3f78dbe7, 0xbe607a54, 0x3daacbff}, {0x3f70497a, 0x3f201b90, 0x3f4a05bb},
     0x3f800000, 0xbfc00000, {0x410851b5, 0x408595f2, 0xc1371409}, 0x4099f736, 0xc1564da2},
    {Cone, true, 0x3fe6c15a, 0x42e0711e, {0xbf4c3b4b, 0x3f18b1cc, 0x3db4a2e9}, {0x3f2bacbe, 0x3f686182, 0x3f312503},
     0x3f800000, 0xbf1e6c85, {0x4028b81c, 0xc0299fe1, 0x4154c112}, 0x40b38db2, 0x41358779},
}};

// The generator's state once the first 35 bodies are complete, and once n replacements
// after them are, from the same model.
constexpr std::uint32_t stateAfter35Bodies = 1308370663U;
constexpr std::array<std::uint32_t, 4> stateAfterReplacements{stateAfter35Bodies, 66323551U, 712154013U,
                                                              1812942665U};

// Body 15 starts 0.18 above the floor and is the one the longest first step takes out.
constexpr std::size_t leavesOnALongFirstStep = 14;

constexpr double defaultFallScale = 12.5; // boxHalfZ * 0.25 with the default box

float floatOf(std::uint32_t pattern) { return std::bit_cast<float>(pattern); }

Vector3 vectorOf(const std::array<std::uint32_t, 3>& pattern)
{
    return {floatOf(pattern[0]), floatOf(pattern[1]), floatOf(pattern[2])};
}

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
