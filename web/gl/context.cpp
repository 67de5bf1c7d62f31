/*
 * Keeps the state of a fixed-function GL and turns its immediate-mode and array calls into batches
 * of coloured triangles in clip space. Between begin() and end(), vertex() transforms and lights
 * each vertex at once with the state of that moment; end() then has assemble() split the primitive
 * into triangles, lines and points, which the emit methods append to the current batch. A new
 * batch starts when the draw state differs or on a clear. Batches gather in frame_ until
 * takeFrame() hands them over, and recycle() brings their vertex storage back for reuse. Refused
 * calls record an error that stays until takeError() reads it.
 */
#include "context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fixedgl {
namespace {

// The bottom matrix counts towards the depth: 31 pushes succeed on the modelview stack and 9 on
// the texture stack before pushMatrix() reports an overflow.
constexpr std::size_t modelviewDepth = 32;
constexpr std::size_t projectionDepth = 32;
constexpr std::size_t textureDepth = 10;
// The widths Mesa draws lines with, smoothed or not.
constexpr float minLineWidth = 1.0F;
// Applied in emitLine() when a line is drawn. lineWidth_ itself keeps the width asked for, and
// that is what getFloats() returns.
constexpr float maxLineWidth = 255.0F;
// A triangle's half width: coverage never falls off inside it (within what a
// mediump float holds in the shader).
constexpr float filledHalfWidth = 8192.0F;

// Matrices are stored by columns, so element (row, column) is m[column * 4 + row]. The point's w
// is taken as 1, which is why m[12 + row], the translation, is added whole.
std::array<float, 4> transformPoint(const Floats16& m, float x, float y, float z)
{
    std::array<float, 4> out{};
    for (std::size_t row = 0; row < 4; ++row) {
        out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    }
    return out;
}

Rgba fourFloats(const float* p) { return {p[0], p[1], p[2], p[3]}; }

// The modes run without gaps from GL_POINTS, 0, to GL_POLYGON, 9, and GLenum is unsigned, so one
// comparison covers both ends.
bool isPrimitiveMode(GLenum mode) { return mode <= GL_POLYGON; }

// Each GL array type as a float, for the array types the shapes use.
bool readArrayValue(GLenum type, const unsigned char* at, float& value)
{
    switch (type) {
    case GL_FLOAT: {
        // Copied byte by byte because a caller's stride may leave the value at an address not
        // aligned for its type.
        std::memcpy(&value, at, sizeof value);
        return true;
    }
    case GL_DOUBLE: {
        double d = 0.0;
        std::memcpy(&d, at, sizeof d);
        value = static_cast<float>(d);
        return true;
    }
    // The value keeps what the caller put there, so arrayElement()'s defaults survive.
    default:
        return false;
    }
}

// The colours a material and a light have, by their GL names.
Rgba Material::*materialColour(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT:
        return &Material::ambient;
    case GL_DIFFUSE:
        return &Material::diffuse;
    case GL_SPECULAR:
        return &Material::specular;
    case GL_EMISSION:
        return &Material::emission;
    default:
        // Null tells the caller that the name is no colour of a material; it must be tested before
        // the member pointer is used.
        return nullptr;
    }
}

// As materialColour(), for lights: a light has no emission, so GL_EMISSION gives null here.
Rgba Light::*lightColour(GLenum pname)
{
    switch (pname) {
    case GL_AMBIENT:
        return &Light::ambient;
    case GL_DIFFUSE:
        return &Light::diffuse;
    case GL_SPECULAR:
        return &Light::specular;
    default:
        return nullptr;
    }
}

// The pointer setters let in GL_FLOAT and GL_DOUBLE and nothing else, so two sizes are enough.
std::size_t arrayTypeSize(GLenum type) { return type == GL_DOUBLE ? sizeof(double) : sizeof(float); }

// x and y are in pixels, while z stays the normalised depth, so that fromWindow() can pass it on
// unchanged.
struct WindowPoint {
    float x;
    float y;
    float z;
};

} // namespace

// Each stack starts with one matrix and popMatrix() refuses to take the last, so top() has
// something to refer to at any time.
Context::Context()
    : modelview_{{Matrix{}}, modelviewDepth}, projection_{{Matrix{}}, projectionDepth}, texture_{{Matrix{}}, textureDepth}
{
}

// Reading the error also clears it, which lets fail() record the next one.
GLenum Context::takeError()
{
    const GLenum error = error_;
    error_ = GL_NO_ERROR;
    return error;
}

// The first error stays and later ones are dropped until takeError(): GL_INVALID_ENUM followed by
// GL_INVALID_VALUE reads back as GL_INVALID_ENUM.
void Context::fail(GLenum error)
{
    if (error_ == GL_NO_ERROR) {
        error_ = error;
    }
}

// Tests and reports in one step. On true the error is already recorded, and the caller has only to
// return without changing anything.
bool Context::refusedInsideBeginEnd()
{
    if (inside_) {
        fail(GL_INVALID_OPERATION);
    }
    return inside_;
}

Context::Stack& Context::currentStack()
{
    switch (matrixMode_) {
    case GL_PROJECTION:
        return projection_;
    case GL_TEXTURE:
        return texture_;
    // matrixMode() stores one of three modes, so what is left here is GL_MODELVIEW.
    default:
        return modelview_;
    }
}

void Context::matrixMode(GLenum mode)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        fail(GL_INVALID_ENUM);
        return;
    }
    matrixMode_ = mode;
}

void Context::loadIdentity()
{
    if (!refusedInsideBeginEnd()) {
        // Qualified because the plain name would find this method and not the matrix function.
        fixedgl::loadIdentity(currentStack().top());
        // Marked whichever stack is current. After a projection change this costs one needless
        // inversion at the next begin(), never a wrong result.
        normalMatrixStale_ = true;
    }
}

void Context::loadMatrix(const Floats16& m)
{
    if (!refusedInsideBeginEnd()) {
        loadFloats(currentStack().top(), m);
        normalMatrixStale_ = true;
    }
}

void Context::multMatrix(const Floats16& m)
{
    if (!refusedInsideBeginEnd()) {
        multiplyFloats(currentStack().top(), m);
        normalMatrixStale_ = true;
    }
}

void Context::pushMatrix()
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    Stack& stack = currentStack();
    if (stack.matrices.size() >= stack.maxDepth) {
        fail(GL_STACK_OVERFLOW);
        return;
    }
    // Analysed before the copy, so the saved matrix and the new top start out alike.
    analyse(stack.top());
    // The new top equals the old one, so the normal matrix still fits and is not marked stale.
    stack.matrices.push_back(stack.top());
}

void Context::popMatrix()
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    Stack& stack = currentStack();
    // The bottom matrix stays: taking it would leave top() without an element.
    if (stack.matrices.size() <= 1) {
        fail(GL_STACK_UNDERFLOW);
        return;
    }
    stack.matrices.pop_back();
    // The uncovered matrix may differ from the one just removed.
    normalMatrixStale_ = true;
}

void Context::translate(float x, float y, float z)
{
    if (!refusedInsideBeginEnd()) {
        fixedgl::translate(currentStack().top(), x, y, z);
        normalMatrixStale_ = true;
    }
}

void Context::rotate(float angle, float x, float y, float z)
{
    if (!refusedInsideBeginEnd()) {
        fixedgl::rotate(currentStack().top(), angle, x, y, z);
        normalMatrixStale_ = true;
    }
}

void Context::scale(float x, float y, float z)
{
    if (!refusedInsideBeginEnd()) {
        fixedgl::scale(currentStack().top(), x, y, z);
        normalMatrixStale_ = true;
    }
}

void Context::ortho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    // Taken as floats, and refused when the floats leave the box empty.
    const std::array<float, 6> f{static_cast<float>(left),   static_cast<float>(right), static_cast<float>(bottom),
                                 static_cast<float>(top),    static_cast<float>(zNear), static_cast<float>(zFar)};
    // Compared after narrowing: left 1.0 and right 1.0 + 1e-9 differ as doubles but are both 1.0F,
    // and the matrix would divide by their difference.
    if (f[0] == f[1] || f[2] == f[3] || f[4] == f[5]) {
        fail(GL_INVALID_VALUE);
        return;
    }
    fixedgl::ortho(currentStack().top(), f[0], f[1], f[2], f[3], f[4], f[5]);
}

void Context::frustum(double left, double right, double bottom, double top, double zNear, double zFar)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    const std::array<float, 6> f{static_cast<float>(left),   static_cast<float>(right), static_cast<float>(bottom),
                                 static_cast<float>(top),    static_cast<float>(zNear), static_cast<float>(zFar)};
    // Both planes must lie in front of the eye, and no pair may coincide once narrowed to float. A
    // near plane beyond the far one is accepted.
    if (f[4] <= 0.0F || f[5] <= 0.0F || f[4] == f[5] || f[0] == f[1] || f[3] == f[2]) {
        fail(GL_INVALID_VALUE);
        return;
    }
    fixedgl::frustum(currentStack().top(), f[0], f[1], f[2], f[3], f[4], f[5]);
}

void Context::viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Zero sizes are accepted. The line and point paths test for them before they divide by the
    // viewport's size.
    if (width < 0 || height < 0) {
        fail(GL_INVALID_VALUE);
        return;
    }
    viewport_ = {x, y, width, height};
}

void Context::material(GLenum face, GLenum pname, const float* params)
{
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) {
        fail(GL_INVALID_ENUM);
        return;
    }
    if (pname == GL_SHININESS && (params[0] < 0.0F || params[0] > 128.0F)) {
        fail(GL_INVALID_VALUE);
        return;
    }
    // The name is settled before the loop below writes, so a refused call leaves both materials as
    // they were.
    const bool known = pname == GL_AMBIENT_AND_DIFFUSE || pname == GL_SHININESS || materialColour(pname) != nullptr;
    if (!known) {
        fail(GL_INVALID_ENUM);
        return;
    }
    for (Material* m : {&front_, &back_}) {
        // GL_FRONT_AND_BACK matches neither test, so both materials are written. The back one is
        // kept for getMaterial(); lighting uses the front one.
        if ((m == &front_ && face == GL_BACK) || (m == &back_ && face == GL_FRONT)) {
            continue;
        }
        if (pname == GL_SHININESS) {
            m->shininess = params[0];
        } else if (pname == GL_AMBIENT_AND_DIFFUSE) {
            m->ambient = fourFloats(params);
            m->diffuse = fourFloats(params);
        } else {
            // Cannot be null here: the check of known above has ruled out other names.
            m->*materialColour(pname) = fourFloats(params);
        }
    }
}

void Context::getMaterial(GLenum face, GLenum pname, float* params)
{
    const Material& m = face == GL_BACK ? back_ : front_;
    if (pname == GL_SHININESS) {
        params[0] = m.shininess;
        return;
    }
    Rgba Material::*colour = materialColour(pname);
    if (colour == nullptr) {
        fail(GL_INVALID_ENUM);
        return;
    }
    // The caller's array needs room for four floats for a colour, but for one for the shininess
    // above.
    std::copy((m.*colour).begin(), (m.*colour).end(), params);
}

void Context::light(GLenum which, GLenum pname, const float* params)
{
    // Light names are consecutive, so the same range check makes the subtraction below a valid
    // index.
    if (which < GL_LIGHT0 || which >= GL_LIGHT0 + lightCount) {
        fail(GL_INVALID_ENUM);
        return;
    }
    Light& l = lighting_.lights[which - GL_LIGHT0];
    if (pname == GL_POSITION) {
        // Placed by the modelview matrix of the moment, as GL does: a direction (w = 0)
        // is only turned.
        const Floats16& m = modelview_.top().m;
        Rgba eye{};
        for (std::size_t row = 0; row < 4; ++row) {
            // With a modelview that translates by (0, 0, -5), the position (1, 2, 3, 1) becomes
            // (1, 2, -2, 1), while (1, 2, 3, 0) stays as it is. The result is in eye space, so
            // later matrix changes do not move the light.
            eye[row] = m[row] * params[0] + m[4 + row] * params[1] + m[8 + row] * params[2] + m[12 + row] * params[3];
        }
        place(l, eye);
        return;
    }
    Rgba Light::*colour = lightColour(pname);
    if (colour == nullptr) {
        // Spot lights and attenuation are not part of this layer.
        fail(GL_INVALID_ENUM);
        return;
    }
    l.*colour = fourFloats(params);
}

void Context::lightModel(GLenum pname, const float* params)
{
    if (pname != GL_LIGHT_MODEL_AMBIENT) {
        // Only the default local viewer and one-sided lighting are drawn.
        fail(GL_INVALID_ENUM);
        return;
    }
    lighting_.globalAmbient = fourFloats(params);
}

void Context::setCapability(GLenum cap, bool on)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    // Null means that the capability is unknown to the layer. The array switches are among those,
    // as clientState() handles them.
    if (bool* flag = capabilityFlag(cap)) {
        *flag = on;
    } else {
        fail(GL_INVALID_ENUM);
    }
}

bool Context::isEnabled(GLenum cap)
{
    // These two flags live with their array pointers, so capabilityFlag() does not find them and
    // they are looked up first.
    if (cap == GL_VERTEX_ARRAY || cap == GL_NORMAL_ARRAY) {
        return (cap == GL_VERTEX_ARRAY ? vertexArray_ : normalArray_).enabled;
    }
    if (const bool* flag = capabilityFlag(cap)) {
        return *flag;
    }
    fail(GL_INVALID_ENUM);
    return false;
}

// Finds the switch for both setting and reading, so a capability added to the table works in
// setCapability() and isEnabled() at once. The pointer leads into this context; null means no such
// capability.
bool* Context::capabilityFlag(GLenum cap)
{
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + lightCount) {
        return &lighting_.lights[cap - GL_LIGHT0].enabled;
    }
    struct Capability {
        GLenum cap;
        bool Context::*flag;
    };
    // Member pointers do not depend on an object, so one constant table serves; the context is
    // applied when a row matches.
    static constexpr std::array<Capability, 6> capabilities{{
        {GL_LIGHTING, &Context::lightingOn_},
        {GL_DEPTH_TEST, &Context::depthTest_},
        {GL_BLEND, &Context::blend_},
        {GL_LINE_SMOOTH, &Context::lineSmooth_},
        {GL_NORMALIZE, &Context::normalize_},
        {GL_CULL_FACE, &Context::cullFace_},
    }};
    for (const Capability& c : capabilities) {
        if (c.cap == cap) {
            return &(this->*c.flag);
        }
    }
    return nullptr;
}

void Context::shadeModel(GLenum mode)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        fail(GL_INVALID_ENUM);
        return;
    }
    shadeModel_ = mode;
}

void Context::lineWidth(float width)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    // Written as a negation so that a NaN is refused too; width <= 0 would let it through.
    if (!(width > 0.0F)) {
        fail(GL_INVALID_VALUE);
        return;
    }
    lineWidth_ = width;
}

void Context::blendFunc(GLenum source, GLenum destination)
{
    if (!refusedInsideBeginEnd()) {
        blendSource_ = source;
        blendDestination_ = destination;
    }
}

void Context::clearColour(float r, float g, float b, float a)
{
    if (!refusedInsideBeginEnd()) {
        // Clamped when set, so getFloats() returns the clamped value: a red of 1.5 reads back as
        // 1.
        clearColour_ = {std::clamp(r, 0.0F, 1.0F), std::clamp(g, 0.0F, 1.0F), std::clamp(b, 0.0F, 1.0F),
                        std::clamp(a, 0.0F, 1.0F)};
    }
}

void Context::clear(GLbitfield mask)
{
    if (refusedInsideBeginEnd()) {
        return;
    }
    constexpr GLbitfield whole = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    // Clearing just one of the two buffers must keep the earlier batches, because what they left
    // in the other one still counts.
    if ((mask & whole) == whole) {
        // Nothing drawn before it can show.
        recycle(std::move(frame_));
        // recycle() took the vertex storage but left the batches in the list, so they are dropped
        // here.
        frame_ = {};
    }
    // Started even when the state is unchanged, so that geometry already batched stays ahead of
    // the clear. Primitives drawn next with the same state join this batch.
    startBatch();
    frame_.batches.back().clearMask = mask & (whole | GL_STENCIL_BUFFER_BIT);
    // The colour is copied now: a clearColour() call after this one affects later clears and not
    // this one.
    frame_.batches.back().clearColour = clearColour_;
}

// The caller's array must have room for the values of the name asked for, up to 16 for a matrix.
// An unknown name records an error and leaves the array alone.
void Context::getFloats(GLenum pname, float* params)
{
    auto copy = [params](const auto& values) { std::copy(values.begin(), values.end(), params); };
    switch (pname) {
    case GL_MODELVIEW_MATRIX:
        copy(modelview_.top().m);
        break;
    case GL_PROJECTION_MATRIX:
        copy(projection_.top().m);
        break;
    case GL_TEXTURE_MATRIX:
        copy(texture_.top().m);
        break;
    case GL_CURRENT_NORMAL:
        copy(currentNormal_);
        break;
    case GL_CURRENT_COLOR:
        copy(currentColour_);
        break;
    case GL_COLOR_CLEAR_VALUE:
        copy(clearColour_);
        break;
    case GL_LIGHT_MODEL_AMBIENT:
        copy(lighting_.globalAmbient);
        break;
    case GL_LINE_WIDTH:
        params[0] = lineWidth_;
        break;
    case GL_VIEWPORT:
        copy(viewport_);
        break;
    case GL_MATRIX_MODE:
        params[0] = static_cast<float>(matrixMode_);
        break;
    case GL_SHADE_MODEL:
        params[0] = static_cast<float>(shadeModel_);
        break;
    case GL_MODELVIEW_STACK_DEPTH:
        params[0] = static_cast<float>(modelview_.matrices.size());
        break;
    case GL_PROJECTION_STACK_DEPTH:
        params[0] = static_cast<float>(projection_.matrices.size());
        break;
    case GL_BLEND_SRC:
        params[0] = static_cast<float>(blendSource_);
        break;
    case GL_BLEND_DST:
        params[0] = static_cast<float>(blendDestination_);
        break;
    default:
        fail(GL_INVALID_ENUM);
        break;
    }
}

namespace {
// How many values getFloats() writes for a name. A name with several values added there needs its
// count here too, or getDoubles() and getIntegers() pass on just the first.
std::size_t valueCount(GLenum pname)
{
    switch (pname) {
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX:
        return 16;
    case GL_CURRENT_COLOR:
    case GL_COLOR_CLEAR_VALUE:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_VIEWPORT:
        return 4;
    case GL_CURRENT_NORMAL:
        return 3;
    default:
        return 1;
    }
}
} // namespace

void Context::getDoubles(GLenum pname, double* params)
{
    // Sixteen is the largest count, a matrix, so getFloats() cannot write past the end.
    std::array<float, 16> values{};
    getFloats(pname, values.data());
    std::copy_n(values.begin(), valueCount(pname), params);
}

void Context::getIntegers(GLenum pname, GLint* params)
{
    // Copied as integers, because a float holds whole numbers exactly only up to 2^24: 16777217
    // would come back as 16777216.
    if (pname == GL_VIEWPORT) {
        std::copy(viewport_.begin(), viewport_.end(), params);
        return;
    }
    std::array<float, 16> values{};
    getFloats(pname, values.data());
    for (std::size_t i = 0; i < valueCount(pname); ++i) {
        // Rounds to the nearest whole number, halves away from zero: a line width of 2.5 reads as
        // 3.
        params[i] = static_cast<GLint>(std::lround(values[i]));
    }
}

void Context::updateNormalMatrix()
{
    // Matrix calls merely set the flag, so a run of them between two primitives costs one
    // inversion, at the next begin().
    if (!normalMatrixStale_) {
        return;
    }
    normalMatrixStale_ = false;
    // The inverse of the upper 3x3 of the modelview, in double from its floats: normals
    // go through its transpose.
    const Floats16& m = modelview_.top().m;
    auto a = [&m](int row, int col) { return static_cast<double>(m[static_cast<std::size_t>(col * 4 + row)]); };
    // Cofactors of the first row. They give the determinant and also serve as the first column of
    // the inverse.
    const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
    const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    // A flattened space, such as after scale(1, 1, 0), has no inverse. Normals then become zero,
    // and eyeNormal() avoids dividing by their length.
    if (det == 0.0) {
        normalMatrix_ = {};
        return;
    }
    // For a uniform scale of 2 the determinant is 8 and c00 is 4, so the diagonal is 4 / 8 = 0.5:
    // normals shrink where positions grow, which GL_NORMALIZE makes good.
    const double inv = 1.0 / det;
    // normalMatrix_[r * 3 + c] is the inverse's element (r, c).
    normalMatrix_ = {c00 * inv,
                     (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv,
                     (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv,
                     c01 * inv,
                     (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv,
                     (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv,
                     c02 * inv,
                     (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv,
                     (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv};
}

void Context::begin(GLenum mode)
{
    // A nested begin() is refused without disturbing the primitive under way.
    if (inside_) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (!isPrimitiveMode(mode)) {
        fail(GL_INVALID_ENUM);
        return;
    }
    inside_ = true;
    mode_ = mode;
    // Drawing is where the reference looks at its matrices again.
    analyse(modelview_.top());
    analyse(projection_.top());
    updateNormalMatrix();
    // Worked out once for the whole primitive, since the matrix calls are refused until end().
    modelviewProjection_ = product(projection_.top().m, modelview_.top().m);
    // Emptied but not freed, so the next primitive reuses its memory.
    primitive_.clear();
    input_ = {mode, {}};
}

void Context::end()
{
    if (!inside_) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    // Cleared before the hook and assemble() run, so a hook that makes state calls is not refused.
    inside_ = false;
    if (onInput) {
        // The hook gets the vertices as the caller gave them, before any transformation or
        // lighting.
        onInput(input_);
    }
    assemble();
}

// Allowed inside and outside begin() and end(). It reaches the vertices that follow, since
// vertex() copies the normal of the moment.
void Context::normal(float x, float y, float z) { currentNormal_ = {x, y, z}; }

void Context::colour(float r, float g, float b, float a) { currentColour_ = {r, g, b, a}; }

void Context::vertex(float x, float y, float z)
{
    if (!inside_) {
        return;
    }
    // Input is recorded just for the hook; without one the copy is saved.
    if (onInput) {
        input_.vertices.push_back({{x, y, z}, currentNormal_});
    }
    ClipVertex v{transformPoint(modelviewProjection_, x, y, z), currentColour_};
    if (lightingOn_) {
        // Replaces the current colour entirely. It is worked out now, not in end(), so a material
        // changed between two vertices affects the second alone.
        v.colour = litColour(lighting_, front_, eyeNormal(), eyePosition(x, y, z));
    }
    primitive_.push_back(v);
}

Vec3 Context::eyeNormal() const
{
    const Vec3& n = currentNormal_;
    const std::array<double, 9>& inv = normalMatrix_;
    Vec3 eye{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Multiplying the normal as a row by the inverse is the same as applying the inverse's
        // transpose: inv[r * 3 + c] is weighted by n[r].
        eye[c] = static_cast<float>(n[0] * inv[c] + n[1] * inv[3 + c] + n[2] * inv[6 + c]);
    }
    if (normalize_) {
        const float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
        // A zero normal stays zero, where the division would give NaN and spoil the colour.
        if (length > 0.0F) {
            for (float& c : eye) {
                c /= length;
            }
        }
    }
    return eye;
}

// Only a light at a position needs it: otherwise it is not worked out.
Vec3 Context::eyePosition(float x, float y, float z) const
{
    if (!anyPositional(lighting_)) {
        return {};
    }
    const std::array<float, 4> p = transformPoint(modelview_.matrices.back().m, x, y, z);
    // With the usual translations, rotations and scales w is 1 and the division changes nothing;
    // it matters for a loaded matrix with another last row.
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

void Context::clientState(GLenum array, bool on)
{
    switch (array) {
    case GL_VERTEX_ARRAY:
        vertexArray_.enabled = on;
        break;
    case GL_NORMAL_ARRAY:
        normalArray_.enabled = on;
        break;
    case GL_TEXTURE_COORD_ARRAY:
    case GL_COLOR_ARRAY:
        // Accepted and not drawn: the layer has no textures and colours come from lighting.
        break;
    default:
        fail(GL_INVALID_ENUM);
        break;
    }
}

void Context::vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    if (size < 2 || size > 4 || stride < 0) {
        fail(GL_INVALID_VALUE);
        return;
    }
    if (type != GL_FLOAT && type != GL_DOUBLE) {
        fail(GL_INVALID_ENUM);
        return;
    }
    // The whole record is replaced, so the enabled flag is passed through. Only the address is
    // kept: the caller's data is read at draw time and must still be there.
    vertexArray_ = {vertexArray_.enabled, size, type, stride, pointer};
}

void Context::normalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    if (stride < 0) {
        fail(GL_INVALID_VALUE);
        return;
    }
    if (type != GL_FLOAT && type != GL_DOUBLE) {
        fail(GL_INVALID_ENUM);
        return;
    }
    normalArray_ = {normalArray_.enabled, 3, type, stride, pointer};
}

void Context::arrayElement(GLint index)
{
    auto element = [index](const ArrayPointer& a, int count) {
        const std::size_t size = arrayTypeSize(a.type);
        // A stride of 0 means packed elements: three floats take 12 bytes, so element 2 starts at
        // byte 24.
        const std::size_t stride = a.stride != 0 ? static_cast<std::size_t>(a.stride) : size * static_cast<std::size_t>(a.size);
        const auto* base = static_cast<const unsigned char*>(a.pointer) + stride * static_cast<std::size_t>(index);
        std::array<float, 4> v{0.0F, 0.0F, 0.0F, 1.0F};
        const auto components = std::min(static_cast<std::size_t>(count), v.size());
        for (std::size_t i = 0; i < components; ++i) {
            readArrayValue(a.type, base + size * i, v[i]);
        }
        return v;
    };
    if (normalArray_.enabled && normalArray_.pointer != nullptr) {
        // Must precede vertex(), which takes whatever normal is current.
        const auto n = element(normalArray_, 3);
        normal(n[0], n[1], n[2]);
    }
    const auto p = element(vertexArray_, vertexArray_.size);
    // Two-component positions lie in the plane z = 0.
    vertex(p[0], p[1], vertexArray_.size >= 3 ? p[2] : 0.0F);
}

void Context::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (first < 0 || count < 0) {
        fail(GL_INVALID_VALUE);
        return;
    }
    if (inside_) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (!vertexArray_.enabled || vertexArray_.pointer == nullptr) {
        return;
    }
    // The arrays' normals do not become the current normal, as in the reference.
    const Vec3 current = currentNormal_;
    // begin() may refuse the mode; inside_ then stays false and vertex() ignores what the loop
    // sends.
    begin(mode);
    for (GLint i = 0; i < count; ++i) {
        arrayElement(first + i);
    }
    // False when begin() refused the mode, and then there is no primitive to end.
    if (inside_) {
        end();
    }
    currentNormal_ = current;
}

void Context::drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (count < 0) {
        fail(GL_INVALID_VALUE);
        return;
    }
    if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
        fail(GL_INVALID_ENUM);
        return;
    }
    if (inside_) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (!vertexArray_.enabled || vertexArray_.pointer == nullptr || indices == nullptr) {
        return;
    }
    // Saved for the same reason as in drawArrays(): arrayElement() overwrites the current normal.
    const Vec3 current = currentNormal_;
    begin(mode);
    for (GLsizei i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        GLint index = 0;
        // The indices are read from the caller's memory in the width their type gives; the pointer
        // is not an offset into a buffer.
        if (type == GL_UNSIGNED_BYTE) {
            index = static_cast<const GLubyte*>(indices)[k];
        } else if (type == GL_UNSIGNED_SHORT) {
            index = static_cast<const GLushort*>(indices)[k];
        } else {
            index = static_cast<GLint>(static_cast<const GLuint*>(indices)[k]);
        }
        arrayElement(index);
    }
    if (inside_) {
        end();
    }
    currentNormal_ = current;
}

// The state that a batch's triangles must share. Lighting, culling, line width and smoothing are
// missing because they are already worked into the vertices, so changing them does not split a
// batch.
DrawState Context::drawState() const
{
    return {viewport_, depthTest_, blend_, blendSource_, blendDestination_};
}

Batch& Context::currentBatch()
{
    // Compared when something is drawn, not when state is set: switching blending on and off again
    // with nothing drawn between starts no new batch.
    if (frame_.batches.empty() || !(frame_.batches.back().state == drawState())) {
        startBatch();
    }
    return frame_.batches.back();
}

void Context::startBatch()
{
    Batch batch{drawState(), {}};
    // A frame's vertices go where an earlier frame's went: no growing, no fresh pages.
    if (!spare_.empty()) {
        batch.vertices = std::move(spare_.back());
        spare_.pop_back();
        // The storage still holds an old frame's vertices; clearing removes them and keeps the
        // capacity.
        batch.vertices.clear();
    }
    frame_.batches.push_back(std::move(batch));
}

// Hands over the batches and leaves an empty frame, so the next primitive starts a new batch.
// Giving the frame back to recycle() afterwards saves allocating its vertices again.
Frame Context::takeFrame()
{
    Frame frame = std::move(frame_);
    // A moved-from frame has no promised contents, so it is made empty explicitly.
    frame_ = {};
    return frame;
}

void Context::recycle(Frame&& frame)
{
    for (Batch& batch : frame.batches) {
        // Only the vertex storage is kept, with its old contents; startBatch() clears it on reuse.
        spare_.push_back(std::move(batch.vertices));
    }
}

namespace {

// Whether a triangle turns clockwise on the window, seen from the viewer: the sign of
// the determinant of its clip coordinates' x, y and w, which holds for any w.
bool turnsClockwise(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c)
{
    auto x = [](const ClipVertex& v) { return static_cast<double>(v.clip[0]); };
    auto y = [](const ClipVertex& v) { return static_cast<double>(v.clip[1]); };
    auto w = [](const ClipVertex& v) { return static_cast<double>(v.clip[3]); };
    // With w = 1, the points (0, 0), (1, 0), (0, 1) give 1 * (1 * 1 - 0 * 0) = 1, anticlockwise;
    // swapping the last two gives -1.
    const double det = x(a) * (y(b) * w(c) - w(b) * y(c)) - y(a) * (x(b) * w(c) - w(b) * x(c)) +
                       w(a) * (x(b) * y(c) - y(b) * x(c));
    // A triangle seen edge on gives 0 and does not count as clockwise, so culling keeps it.
    return det < 0.0;
}

} // namespace

void Context::emitTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const Rgba* flat)
{
    // Culling takes GL's defaults: the back faces go, the front ones turn anticlockwise.
    if (cullFace_ && turnsClockwise(a, b, c)) {
        return;
    }
    Assembled t{3, {a, b, c}, 0.0F};
    if (flat != nullptr) {
        // The copies in t are recoloured, so the shared vertices of a strip or fan keep their own
        // colours for the next triangle.
        for (ClipVertex& v : t.vertices) {
            v.colour = *flat;
        }
    }
    // Called after culling and flat colouring, so culled triangles do not reach the hook.
    if (onAssembled) {
        onAssembled(t);
    }
    Batch& batch = currentBatch();
    for (const ClipVertex& v : t.vertices) {
        // A distance of 0 from the centre with the huge half width means full coverage, so
        // triangles share a vertex format, and a batch, with lines.
        batch.vertices.push_back({v.clip, v.colour, 0.0F, filledHalfWidth});
    }
}

namespace {

// The part of a segment in front of the near plane (z >= -w in clip space).
bool clipToNear(ClipVertex& a, ClipVertex& b)
{
    // Signed distances from the near plane, scaled by w: negative means behind it.
    const float da = a.clip[2] + a.clip[3];
    const float db = b.clip[2] + b.clip[3];
    if (da < 0.0F && db < 0.0F) {
        return false;
    }
    auto cut = [](ClipVertex& out, const ClipVertex& in, float dOut, float dIn) {
        // The share of the way from the outer end to the plane. With distances -1 and 3, t = -1 /
        // (-1 - 3) = 0.25, and -1 + 0.25 * 4 = 0 lands on the plane.
        const float t = dOut / (dOut - dIn);
        for (std::size_t i = 0; i < 4; ++i) {
            out.clip[i] += t * (in.clip[i] - out.clip[i]);
            out.colour[i] += t * (in.colour[i] - out.colour[i]);
        }
    };
    if (da < 0.0F) {
        cut(a, b, da, db);
    } else if (db < 0.0F) {
        cut(b, a, db, da);
    }
    // Being in front of the near plane does not make w positive: z = 2 with w = -1 passes the test
    // above. toWindow() divides by w, so such a segment is dropped.
    return a.clip[3] > 0.0F && b.clip[3] > 0.0F;
}

// In a viewport of 640 by 480 at the origin, clip (0.5, 0, 0, 1) lands on (1.5 * 0.5 * 640, 0.5 *
// 480) = (480, 240). The caller makes sure that w is not zero.
WindowPoint toWindow(const std::array<float, 4>& clip, const std::array<GLint, 4>& viewport)
{
    const float x = clip[0] / clip[3];
    const float y = clip[1] / clip[3];
    return {static_cast<float>(viewport[0]) + (x + 1.0F) * 0.5F * static_cast<float>(viewport[2]),
            static_cast<float>(viewport[1]) + (y + 1.0F) * 0.5F * static_cast<float>(viewport[3]), clip[2] / clip[3]};
}

// Undoes toWindow(): 480 * 2 / 640 - 1 = 0.5 again. The result has w = 1, so colours run evenly
// across the window. The viewport's width and height must not be zero.
std::array<float, 4> fromWindow(float x, float y, float z, const std::array<GLint, 4>& viewport)
{
    return {(x - static_cast<float>(viewport[0])) * 2.0F / static_cast<float>(viewport[2]) - 1.0F,
            (y - static_cast<float>(viewport[1])) * 2.0F / static_cast<float>(viewport[3]) - 1.0F, z, 1.0F};
}

} // namespace

void Context::emitLine(const ClipVertex& first, const ClipVertex& second, const Rgba* flat)
{
    ClipVertex a = first;
    ClipVertex b = second;
    if (flat != nullptr) {
        a.colour = *flat;
        b.colour = *flat;
    }
    // Called before clipping, so the hook also sees lines that are not drawn, with the width as it
    // was set and not clamped.
    if (onAssembled) {
        onAssembled({2, {a, b, {}}, lineWidth_});
    }
    if (viewport_[2] <= 0 || viewport_[3] <= 0 || !clipToNear(a, b)) {
        return;
    }
    // Browsers draw lines one pixel wide at most: a line is a quad of its width in
    // window space, widened by half a pixel on each side when smoothed, where its
    // coverage falls to zero.
    const WindowPoint wa = toWindow(a.clip, viewport_);
    const WindowPoint wb = toWindow(b.clip, viewport_);
    const float dx = wb.x - wa.x;
    const float dy = wb.y - wa.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Both ends on one window point give no direction to widen across, and the division below
    // would be 0 / 0.
    if (length == 0.0F) {
        return;
    }
    const float width = std::clamp(lineWidth_, minLineWidth, maxLineWidth);
    const float halfWidth = width * 0.5F;
    // A smoothed line of width 3 has a half width of 1.5 and an extent of 2, so its quad is 4
    // pixels across. Without smoothing the quad is exactly the line's width and coverage stays
    // full.
    const float extent = halfWidth + (lineSmooth_ ? 0.5F : 0.0F);
    const float coverageHalfWidth = lineSmooth_ ? halfWidth : filledHalfWidth;
    // The line's direction turned a quarter and scaled to the extent: a line along +x gets the
    // offset (0, extent).
    const float nx = -dy / length * extent;
    const float ny = dx / length * extent;
    auto corner = [&](const WindowPoint& p, const ClipVertex& v, float side) {
        // side * extent is the signed distance from the line's centre. It is interpolated across
        // the quad, so coverage can be judged against the half width.
        return BatchVertex{fromWindow(p.x + side * nx, p.y + side * ny, p.z, viewport_), v.colour, side * extent,
                           coverageHalfWidth};
    };
    const BatchVertex a0 = corner(wa, a, -1.0F);
    const BatchVertex a1 = corner(wa, a, 1.0F);
    const BatchVertex b0 = corner(wb, b, -1.0F);
    const BatchVertex b1 = corner(wb, b, 1.0F);
    Batch& batch = currentBatch();
    // Two triangles, added directly and not through emitTriangle(), so culling cannot remove a
    // line whichever way it runs.
    batch.vertices.insert(batch.vertices.end(), {a0, a1, b1, a0, b1, b0});
}

void Context::emitPoint(const ClipVertex& p)
{
    if (onAssembled) {
        onAssembled({1, {p, {}, {}}, 0.0F});
    }
    // Inside the view volume, a square a pixel wide (GL's default point size) around it.
    const float w = p.clip[3];
    // The first test, as a negation, also drops a NaN w. Points are kept or dropped whole by their
    // centre, not clipped.
    if (!(w > 0.0F) || std::fabs(p.clip[0]) > w || std::fabs(p.clip[1]) > w || std::fabs(p.clip[2]) > w ||
        viewport_[2] <= 0 || viewport_[3] <= 0) {
        return;
    }
    const WindowPoint c = toWindow(p.clip, viewport_);
    // A point at window (100, 50) becomes the square from (99.5, 49.5) to (100.5, 50.5).
    auto corner = [&](float dx, float dy) {
        return BatchVertex{fromWindow(c.x + dx, c.y + dy, c.z, viewport_), p.colour, 0.0F, filledHalfWidth};
    };
    const BatchVertex a = corner(-0.5F, -0.5F);
    const BatchVertex b = corner(0.5F, -0.5F);
    const BatchVertex d = corner(0.5F, 0.5F);
    const BatchVertex e = corner(-0.5F, 0.5F);
    Batch& batch = currentBatch();
    batch.vertices.insert(batch.vertices.end(), {a, b, d, a, d, e});
}

void Context::assemble()
{
    const std::vector<ClipVertex>& v = primitive_;
    const std::size_t n = v.size();
    const bool flat = shadeModel_ == GL_FLAT;
    // With flat shading each primitive takes the colour of its provoking vertex: the
    // last of a line segment, triangle or quad, the first of a polygon.
    auto colourOf = [&](std::size_t i) { return flat ? &v[i].colour : nullptr; };
    switch (mode_) {
    case GL_LINES:
        // The bound is i + 1 < n because n - 1 would wrap round for an empty primitive. Vertices
        // left over are dropped: five give two segments.
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            emitLine(v[i], v[i + 1], colourOf(i + 1));
        }
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (std::size_t i = 0; i + 1 < n; ++i) {
            emitLine(v[i], v[i + 1], colourOf(i + 1));
        }
        // The closing segment ends at the first vertex, which therefore gives its flat colour.
        if (mode_ == GL_LINE_LOOP && n >= 2) {
            emitLine(v[n - 1], v[0], colourOf(0));
        }
        break;
    case GL_TRIANGLES:
        for (std::size_t i = 0; i + 2 < n; i += 3) {
            emitTriangle(v[i], v[i + 1], v[i + 2], colourOf(i + 2));
        }
        break;
    case GL_TRIANGLE_STRIP:
        for (std::size_t i = 0; i + 2 < n; ++i) {
            // Every other triangle reversed, so that all keep the strip's winding.
            if (i % 2 == 0) {
                emitTriangle(v[i], v[i + 1], v[i + 2], colourOf(i + 2));
            } else {
                // The swap touches the first two corners only, so v[i + 2] stays last and still
                // gives the flat colour.
                emitTriangle(v[i + 1], v[i], v[i + 2], colourOf(i + 2));
            }
        }
        break;
    case GL_TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < n; ++i) {
            emitTriangle(v[0], v[i], v[i + 1], colourOf(i + 1));
        }
        break;
    case GL_QUADS:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            // Split along the diagonal from the second to the fourth corner. Both halves name the
            // fourth as the provoking vertex, so a flat quad has one colour.
            emitTriangle(v[i], v[i + 1], v[i + 3], colourOf(i + 3));
            emitTriangle(v[i + 1], v[i + 2], v[i + 3], colourOf(i + 3));
        }
        break;
    case GL_QUAD_STRIP:
        for (std::size_t i = 0; i + 3 < n; i += 2) {
            // Vertices come in pairs, so the outline runs i, i + 1, i + 3, i + 2. Six vertices
            // give two quads that share the middle pair.
            emitTriangle(v[i], v[i + 1], v[i + 3], colourOf(i + 3));
            emitTriangle(v[i], v[i + 3], v[i + 2], colourOf(i + 3));
        }
        break;
    case GL_POLYGON:
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // A fan around the first vertex: five corners give three triangles. This fills convex
            // polygons correctly, which is what GL asks of its callers.
            emitTriangle(v[0], v[i], v[i + 1], colourOf(0));
        }
        break;
    // Only GL_POINTS is left, as begin() refuses modes beyond GL_POLYGON.
    default:
        for (const ClipVertex& p : v) {
            emitPoint(p);
        }
        break;
    }
}

// The one context behind the layer, made at the first call and kept until the program ends. Its
// methods take no lock, so calls belong on one thread.
Context& context()
{
    static Context instance;
    return instance;
}

} // namespace fixedgl
