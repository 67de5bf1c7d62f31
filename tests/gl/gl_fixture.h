#pragma once
// One real GLUT window per test process (created by the environment in gl_main.cpp),
// and what every OpenGL test needs around it: a reset of the GL state and of the
// program-wide state between cases, pixel read-back, and camera matrices computed
// here, independently of the code under test.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace gltest {

inline constexpr int windowWidth = 640;
inline constexpr int windowHeight = 480;

// Restores the context's initial state and the program's start-up values.
void resetGlState();
void resetProgramState();

// Fresh GL defaults and program defaults, as before initGraphics.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The state the program has when GLUT shows its first frame: initGraphics, then the
// reshape that GLUT delivers for the 640 by 480 window.
class SceneTest : public GlTest {
protected:
    void SetUp() override;
};

// --- matrices (column-major, as OpenGL stores them), all in double precision ---

using Mat4 = std::array<double, 16>;

struct Point {
    double x;
    double y;
    double z;
};

Mat4 identity();
Mat4 multiply(const Mat4& a, const Mat4& b);
Mat4 perspective(double fovyDegrees, double aspect, double zNear, double zFar);
Mat4 lookAt(Point eye, Point centre, Point up);
Mat4 ortho(double left, double right, double bottom, double top, double zNear, double zFar);
Mat4 readMatrix(GLenum which);

// The camera the program should load for a zoom factor, worked out from the default
// box: the eye below the box and the far plane at the float-rounded box corner.
Point expectedEye();
double expectedFarPlane();
Mat4 expectedProjection(bool perspectiveView, double zoomFactor, double aspect);

// Each element within tolerance × (1 + the largest magnitude in its row).
::testing::AssertionResult matricesNear(const Mat4& got, const Mat4& want, double tolerance);

struct WindowPoint {
    double x;
    double y;
    double depth; // normalised device z
    bool inFront; // clip w > 0
};

WindowPoint project(const Mat4& projection, Point p, int width = windowWidth, int height = windowHeight);

// --- pixels ---

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

enum class Hue { Black, White, Red, Green, Blue, Yellow, Other };

Hue hueOf(Rgb c);
const char* hueName(Hue hue);

class Image {
public:
    // A colour buffer of the context, through glReadPixels.
    static Image read(GLenum buffer);
    // What the window shows after a buffer swap, from the X server. Mesa's software
    // driver does not keep a front buffer that glReadPixels could read back.
    static Image readWindow();

    [[nodiscard]] Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * windowWidth + x)]; }
    // Whether a pixel of this hue lies within radius pixels (a square) of (x, y).
    [[nodiscard]] bool hueNear(Hue hue, double x, double y, int radius) const;
    [[nodiscard]] int count(Hue hue) const;
    [[nodiscard]] int countLit() const;
    // Lit pixels whose strongest channel is not the given one (0 red, 1 green, 2 blue).
    [[nodiscard]] int countLitNotDominatedBy(int channel) const;
    [[nodiscard]] bool operator==(const Image& other) const;
    // Pixels lit here that are background in the other image.
    [[nodiscard]] int countLitWhereBlackIn(const Image& other) const;

    struct Extent {
        int count = 0;
        int minX = 0;
        int maxX = 0;
        int minY = 0;
        int maxY = 0;
        double centroidX = 0;
        double centroidY = 0;
    };
    [[nodiscard]] Extent extentOf(Hue hue) const;
    // Of every pixel that is not background.
    [[nodiscard]] Extent extentOfLit() const;

private:
    template <typename Predicate>
    [[nodiscard]] Extent extentWhere(Predicate selected) const;

    std::vector<Rgb> pixels_;
};

// --- bits ---

inline std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::array<float, 4> getMaterial(GLenum face, GLenum parameter);
std::array<float, 4> getLight(GLenum light, GLenum parameter);
std::array<float, 4> getFloats(GLenum parameter);
float getFloat(GLenum parameter);
GLint getInteger(GLenum parameter);

::testing::AssertionResult sameBits(const std::array<float, 4>& got, const std::array<float, 4>& want);

} // namespace gltest
