/*
 * Gives the OpenGL tests a known starting state, expected matrices worked out without OpenGL, and
 * ways to read and classify pixels. Set-up resets the GL state and then the program's globals;
 * scene cases go on to run the program's own initialisation and reshape callback. Matrices use
 * OpenGL's column-major layout, so a computed one can be compared directly with one read from the
 * context. Images store the bottom row first, as OpenGL does, so pixel queries and projected
 * points share one coordinate system.
 */
#include "gl_fixture.h"

#include "app/callbacks.h"
#include "app/graphics.h"
#include "app/settings.h"
#include "field/field.h"
#include "support/frame_timer.h"
#include "support/random_source.h"

#include <GL/glu.h>
#ifndef _WIN32
#include <GL/glx.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace gltest {

void resetGlState()
{
    // The environment pushed the context's initial attributes right after creating it;
    // popping and pushing again brings every attribute back to those defaults
    // (enables, lights, material, line width, viewport, blending, current normal...).
    glPopAttrib();
    // Saves the restored defaults again, so that the next reset has an entry to pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The attribute stack does not hold the matrices themselves, so they are reset by hand.
    // GL_MODELVIEW comes last and so stays the current mode.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    // Pixel store settings are client state, which glPopAttrib does not restore.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each call returns and clears one error flag, so the loop drains them all. An error found in
    // TearDown then arose after this point.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void resetProgramState()
{
    settings = defaultSettings;
    frameDelta = 0.0F;
    bodies().clear();
    // A fixed seed makes each case start from the same random sequence.
    RandomSource::instance()->setSeed(1);
    frameTimer.minFrameTime = 0.01;
}

void GlTest::SetUp()
{
    resetGlState();
    resetProgramState();
}

void GlTest::TearDown()
{
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the case left an OpenGL error behind";
}

// The base reset must run first: run later, it would wipe the GL state that initGraphics and
// onReshape set up.
void SceneTest::SetUp()
{
    GlTest::SetUp();
    initGraphics();
    onReshape(windowWidth, windowHeight);
}

// --- matrices ---

Mat4 identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

namespace {

// Column-major index: row 2, column 3 is element 3 * 4 + 2 = 14, the z translation.
double& at(Mat4& m, int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }
double at(const Mat4& m, int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }

Point cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector must not have zero length, or the division gives no usable direction.
Point normalised(Point p)
{
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return {p.x / length, p.y / length, p.z / length};
}

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float asFloat(double value) { return static_cast<float>(value); }

} // namespace

// Returns a times b, which applied to a column vector acts with b first and a second.
Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 product{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += at(a, row, k) * at(b, k, column);
            }
            at(product, row, column) = sum;
        }
    }
    return product;
}

// The field of view is vertical: 90 degrees gives a half angle of 45 and a cotangent of 1. Both
// plane distances are positive and must differ; z = -zNear ends up at depth -1 and z = -zFar at 1.
Mat4 perspective(double fovyDegrees, double aspect, double zNear, double zFar)
{
    const double halfAngle = fovyDegrees / 2 * std::numbers::pi / 180;
    const double cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    Mat4 m{};
    at(m, 0, 0) = cotangent / aspect;
    at(m, 1, 1) = cotangent;
    at(m, 2, 2) = (zFar + zNear) / (zNear - zFar);
    at(m, 2, 3) = 2 * zFar * zNear / (zNear - zFar);
    // Makes the clip w equal to -z, which is positive for points in front of the eye.
    at(m, 3, 2) = -1;
    return m;
}

// The rows are the camera's axes, and the last column moves the eye to the origin. With the eye at
// (0, 0, 5) looking at the origin and up along y, side is (1, 0, 0), upright (0, 1, 0), and the
// origin lands at z = -5. Up must not be parallel to the viewing direction, or side has zero
// length.
Mat4 lookAt(Point eye, Point centre, Point up)
{
    const Point forward = normalised({centre.x - eye.x, centre.y - eye.y, centre.z - eye.z});
    const Point side = normalised(cross(forward, up));
    const Point upright = cross(side, forward);
    Mat4 m = identity();
    const std::array<Point, 3> rows{side, upright, {-forward.x, -forward.y, -forward.z}};
    for (int row = 0; row < 3; ++row) {
        const Point r = rows[static_cast<std::size_t>(row)];
        at(m, row, 0) = r.x;
        at(m, row, 1) = r.y;
        at(m, row, 2) = r.z;
        at(m, row, 3) = -dot(r, eye);
    }
    return m;
}

// Maps each range to -1..1. For left -2 and right 6 the scale is 0.25 and the offset -0.5, so 6
// becomes 1 and -2 becomes -1. The z scale is negative because the view looks along negative z.
Mat4 ortho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    Mat4 m = identity();
    at(m, 0, 0) = 2 / (right - left);
    at(m, 1, 1) = 2 / (top - bottom);
    at(m, 2, 2) = -2 / (zFar - zNear);
    at(m, 0, 3) = -(right + left) / (right - left);
    at(m, 1, 3) = -(top + bottom) / (top - bottom);
    at(m, 2, 3) = -(zFar + zNear) / (zFar - zNear);
    return m;
}

Mat4 readMatrix(GLenum which)
{
    Mat4 m{};
    glGetDoublev(which, m.data());
    return m;
}

Point expectedEye()
{
    // Each product in double, stored as a float, from the default box.
    return {0.0, asFloat(defaultSettings.boxHalfY * -0.05), asFloat(defaultSettings.boxHalfZ * -1.1)};
}

double expectedFarPlane()
{
    // The box corner with all coordinates positive, each converted to float, minus the
    // eye, each difference rounded to float; the length in double.
    const Point eye = expectedEye();
    // The box size comes from the current settings while the eye comes from the default ones, so
    // changing the box in a case moves the far plane but not the eye.
    const double dx = asFloat(static_cast<double>(asFloat(settings.boxHalfX)) - eye.x);
    const double dy = asFloat(static_cast<double>(asFloat(settings.boxHalfY)) - eye.y);
    const double dz = asFloat(static_cast<double>(asFloat(settings.boxHalfZ)) - eye.z);
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

Mat4 expectedProjection(bool perspectiveView, double zoomFactor, double aspect)
{
    if (perspectiveView) {
        // The view transform is multiplied into the projection. A zoom factor of 2 widens the
        // angle from 45 to 90 degrees, so larger factors show more.
        return multiply(perspective(45.0 * zoomFactor, aspect, 0.1, expectedFarPlane()),
                        lookAt(expectedEye(), {0, 0, 0}, {0, 0, 1}));
    }
    // Aspect plays no part here, and zoom leaves the depth range alone.
    return ortho(-settings.boxHalfX * zoomFactor, settings.boxHalfX * zoomFactor, -settings.boxHalfY * zoomFactor,
                 settings.boxHalfY * zoomFactor, -settings.boxHalfZ, settings.boxHalfZ);
}

::testing::AssertionResult matricesNear(const Mat4& got, const Mat4& want, double tolerance)
{
    std::ostringstream failures;
    bool ok = true;
    for (int row = 0; row < 4; ++row) {
        // The tolerance scales with the row's largest expected entry, but never drops below the
        // plain value: at 1e-6, a row peaking at 50 allows 5e-5.
        double rowScale = 1;
        for (int column = 0; column < 4; ++column) {
            rowScale = std::max(rowScale, std::abs(at(want, row, column)));
        }
        for (int column = 0; column < 4; ++column) {
            const double g = at(got, row, column);
            const double w = at(want, row, column);
            // Written as a negated comparison so that a NaN counts as a difference.
            if (!(std::abs(g - w) <= tolerance * rowScale)) {
                ok = false;
                failures << " [" << row << "][" << column << "] got " << g << " want " << w;
            }
        }
    }
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "matrices differ:" << failures.str();
}

WindowPoint project(const Mat4& projection, Point p, int width, int height)
{
    const std::array<double, 4> v{p.x, p.y, p.z, 1};
    std::array<double, 4> clip{};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            clip[static_cast<std::size_t>(row)] += at(projection, row, k) * v[static_cast<std::size_t>(k)];
        }
    }
    // After the division, -1..1 maps to the window: 0.5 in a width of 800 gives 600. Depth stays
    // in -1..1. The final flag is false for points at or behind the eye, whose coordinates should
    // not be used.
    const double w = clip[3];
    return {(clip[0] / w + 1) * 0.5 * width, (clip[1] / w + 1) * 0.5 * height, clip[2] / w, w > 0};
}

// --- pixels ---

Hue hueOf(Rgb c)
{
    const int r = c.r;
    const int g = c.g;
    const int b = c.b;
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    if (high < 16) {
        return Hue::Black;
    }
    // White needs the lowest channel to reach three quarters of the highest: (200, 160, 150)
    // passes, since 4 * 150 = 3 * 200, while 149 falls through to Other.
    if (low >= 96 && 4 * low >= 3 * high) {
        return Hue::White;
    }
    // A primary must be at least twice each other channel: (64, 32, 0) is red, but (63, 0, 0) is
    // too dim and ends as Other.
    if (r >= 64 && r >= 2 * std::max(g, b)) {
        return Hue::Red;
    }
    if (g >= 64 && g >= 2 * std::max(r, b)) {
        return Hue::Green;
    }
    if (b >= 64 && b >= 2 * std::max(r, g)) {
        return Hue::Blue;
    }
    // Yellow needs red and green close together and both at least twice blue, as in (200, 150,
    // 75).
    const int yellowLow = std::min(r, g);
    if (yellowLow >= 64 && yellowLow >= 2 * b && 4 * yellowLow >= 3 * std::max(r, g)) {
        return Hue::Yellow;
    }
    return Hue::Other;
}

const char* hueName(Hue hue)
{
    // The order must follow the enumerators of Hue, whose value is the index.
    constexpr std::array<const char*, 7> names{"black", "white", "red", "green", "blue", "yellow", "other"};
    return names[static_cast<std::size_t>(hue)];
}

Image Image::read(GLenum buffer)
{
    Image image;
    image.pixels_.resize(static_cast<std::size_t>(windowWidth * windowHeight));
    glFinish();
    glReadBuffer(buffer);
    // Rows must follow each other without padding to fit the vector. With an alignment of 4, a row
    // of 5 pixels would take 16 bytes instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, windowWidth, windowHeight, GL_RGB, GL_UNSIGNED_BYTE, image.pixels_.data());
    return image;
}

#ifndef _WIN32
// The Windows build reads the window through GDI instead (window_readback_windows.cpp).
namespace {

int channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask has no lowest set bit to shift by and would lead to a division by zero below.
    if (mask == 0) {
        return 0;
    }
    // Scales a field of any width to 0..255. Mask 0xF800 gives shift 11 and top 31, so a field of
    // 31 becomes 255 and 16 becomes 131.
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

Image Image::readWindow()
{
    glFinish();
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    // Waits until the X server has handled the requests sent so far, before the window is copied.
    // False keeps queued events.
    XSync(display, False);
    XImage* shot = XGetImage(display, window, 0, 0, windowWidth, windowHeight, AllPlanes, ZPixmap);
    Image image;
    image.pixels_.resize(static_cast<std::size_t>(windowWidth * windowHeight));
    if (shot == nullptr) {
        // Marks the case as failed without stopping it; the image returned keeps its full size, so
        // later lookups stay in range.
        ADD_FAILURE() << "XGetImage gave no image of the window";
        return image;
    }
    for (int row = 0; row < windowHeight; ++row) {
        for (int x = 0; x < windowWidth; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, row);
            // X counts rows from the top, OpenGL from the bottom.
            image.pixels_[static_cast<std::size_t>((windowHeight - 1 - row) * windowWidth + x)] = {
                static_cast<std::uint8_t>(channel(pixel, shot->red_mask)),
                static_cast<std::uint8_t>(channel(pixel, shot->green_mask)),
                static_cast<std::uint8_t>(channel(pixel, shot->blue_mask))};
        }
    }
    XDestroyImage(shot);
    return image;
}
#endif

bool Image::hueNear(Hue hue, double x, double y, int radius) const
{
    // Floor keeps points just outside the window outside: -0.5 becomes -1, where a plain cast
    // would give 0.
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    // Searches a square clipped to the window. If the square lies wholly outside, the loops do not
    // run and the result is false.
    for (int py = std::max(0, cy - radius); py <= std::min(windowHeight - 1, cy + radius); ++py) {
        for (int px = std::max(0, cx - radius); px <= std::min(windowWidth - 1, cx + radius); ++px) {
            if (hueOf(at(px, py)) == hue) {
                return true;
            }
        }
    }
    return false;
}

int Image::count(Hue hue) const
{
    return static_cast<int>(std::count_if(pixels_.begin(), pixels_.end(), [hue](Rgb c) { return hueOf(c) == hue; }));
}

int Image::countLit() const
{
    return static_cast<int>(pixels_.size()) - count(Hue::Black);
}

int Image::countLitNotDominatedBy(int channel) const
{
    // Counts ties as not dominated: (100, 100, 0) is counted for channel 0. The channel must be 0,
    // 1 or 2, and the threshold of 16 matches the one for black in hueOf.
    return static_cast<int>(std::count_if(pixels_.begin(), pixels_.end(), [channel](Rgb c) {
        const std::array<int, 3> v{c.r, c.g, c.b};
        const int mine = v[static_cast<std::size_t>(channel)];
        const bool lit = std::max({c.r, c.g, c.b}) >= 16;
        return lit && !(mine > v[static_cast<std::size_t>((channel + 1) % 3)] &&
                        mine > v[static_cast<std::size_t>((channel + 2) % 3)]);
    }));
}

bool Image::operator==(const Image& other) const
{
    // Passing both end iterators makes images of different sizes compare unequal.
    return std::equal(pixels_.begin(), pixels_.end(), other.pixels_.begin(), other.pixels_.end(),
                      [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
}

int Image::countLitWhereBlackIn(const Image& other) const
{
    int n = 0;
    for (std::size_t i = 0; i < pixels_.size() && i < other.pixels_.size(); ++i) {
        n += static_cast<int>(hueOf(pixels_[i]) != Hue::Black && hueOf(other.pixels_[i]) == Hue::Black);
    }
    return n;
}

Image::Extent Image::extentOf(Hue hue) const
{
    return extentWhere([hue](Rgb c) { return hueOf(c) == hue; });
}

Image::Extent Image::extentOfLit() const
{
    return extentWhere([](Rgb c) { return hueOf(c) != Hue::Black; });
}

template <typename Predicate>
Image::Extent Image::extentWhere(Predicate selected) const
{
    Extent e;
    // The minima start past the last pixel so that the first match replaces them. With no match
    // they stay there, so check the count before using the bounds.
    e.minX = windowWidth;
    e.minY = windowHeight;
    double sumX = 0;
    double sumY = 0;
    for (int y = 0; y < windowHeight; ++y) {
        for (int x = 0; x < windowWidth; ++x) {
            if (!selected(at(x, y))) {
                continue;
            }
            ++e.count;
            e.minX = std::min(e.minX, x);
            e.maxX = std::max(e.maxX, x);
            e.minY = std::min(e.minY, y);
            e.maxY = std::max(e.maxY, y);
            // Uses pixel centres, so a single match at x = 10 has its centroid at 10.5, in the
            // same window coordinates that project returns.
            sumX += x + 0.5;
            sumY += y + 0.5;
        }
    }
    if (e.count > 0) {
        e.centroidX = sumX / e.count;
        e.centroidY = sumY / e.count;
    }
    return e;
}

// --- state queries ---

std::array<float, 4> getMaterial(GLenum face, GLenum parameter)
{
    // A query that writes fewer than four values, such as GL_SHININESS, leaves -7 in the rest.
    std::array<float, 4> v{-7, -7, -7, -7};
    glGetMaterialfv(face, parameter, v.data());
    return v;
}

std::array<float, 4> getLight(GLenum light, GLenum parameter)
{
    std::array<float, 4> v{-7, -7, -7, -7};
    glGetLightfv(light, parameter, v.data());
    return v;
}

std::array<float, 4> getFloats(GLenum parameter)
{
    // The parameter must yield at most four values; a matrix would overrun the array.
    std::array<float, 4> v{-7, -7, -7, -7};
    glGetFloatv(parameter, v.data());
    return v;
}

float getFloat(GLenum parameter)
{
    float v = -7;
    glGetFloatv(parameter, &v);
    return v;
}

GLint getInteger(GLenum parameter)
{
    GLint v = -7;
    glGetIntegerv(parameter, &v);
    return v;
}

::testing::AssertionResult sameBits(const std::array<float, 4>& got, const std::array<float, 4>& want)
{
    for (std::size_t i = 0; i < 4; ++i) {
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, unlike ==.
        if (bits(got[i]) != bits(want[i])) {
            return ::testing::AssertionFailure() << "component " << i << ": got " << got[i] << " (0x" << std::hex
                                                 << bits(got[i]) << "), want " << want[i] << " (0x" << bits(want[i])
                                                 << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace gltest
