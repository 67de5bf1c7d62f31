#pragma once
// The fixed-function GL state machine of the browser build, in plain C++: the matrix
// stacks, the current normal and material, lighting, immediate mode and client arrays,
// primitive assembly into triangles (lines become quads of their width) and the
// batches a frame is drawn with. No WebGL here: gl_api.cpp forwards GL's entry points
// to the one context, and webgl_backend.cpp draws its batches.

#include "lighting.h"
#include "matrix.h"

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace fixedgl {

// One vertex as the WebGL shader takes it: clip position, lit colour, and for line
// quads the distance across the line and the half width at which coverage ends
// (triangles have a half width so large that they are always covered).
struct BatchVertex {
    std::array<float, 4> clip;
    Rgba colour;
    float across;
    float halfWidth;
};

struct DrawState {
    std::array<GLint, 4> viewport{0, 0, 0, 0};
    bool depthTest = false;
    bool blend = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    bool operator==(const DrawState&) const = default;
};

// The triangles drawn under one state, in the order they were given, after the clear
// that opens the batch if it has one.
struct Batch {
    DrawState state;
    std::vector<BatchVertex> vertices;
    GLbitfield clearMask = 0;
    Rgba clearColour{0.0F, 0.0F, 0.0F, 0.0F};
};

struct Frame {
    std::vector<Batch> batches;
};

// What a primitive received, before any transform: for comparing the shapes' geometry.
struct InputVertex {
    Vec3 position;
    Vec3 normal;
};
struct InputPrimitive {
    GLenum mode;
    std::vector<InputVertex> vertices;
};

// What assembly made of it: triangles and line segments, flat shading applied.
struct ClipVertex {
    std::array<float, 4> clip;
    Rgba colour;
};
struct Assembled {
    int vertexCount; // 3 for a triangle, 2 for a line segment, 1 for a point
    std::array<ClipVertex, 3> vertices;
    float lineWidth;
};

class Context {
public:
    Context();

    // Errors, as glGetError reports them: the first since the last call.
    GLenum takeError();

    // Matrices
    void matrixMode(GLenum mode);
    void loadIdentity();
    void loadMatrix(const Floats16& m);
    void multMatrix(const Floats16& m);
    void pushMatrix();
    void popMatrix();
    void translate(float x, float y, float z);
    void rotate(float angle, float x, float y, float z);
    void scale(float x, float y, float z);
    void ortho(double left, double right, double bottom, double top, double zNear, double zFar);
    void frustum(double left, double right, double bottom, double top, double zNear, double zFar);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);

    // Lighting and material
    void material(GLenum face, GLenum pname, const float* params);
    void light(GLenum light, GLenum pname, const float* params);
    void lightModel(GLenum pname, const float* params);
    void getMaterial(GLenum face, GLenum pname, float* params);

    // Capabilities and the rest of the state
    void setCapability(GLenum cap, bool on);
    bool isEnabled(GLenum cap);
    void shadeModel(GLenum mode);
    void lineWidth(float width);
    void blendFunc(GLenum source, GLenum destination);
    void clearColour(float r, float g, float b, float a);
    void clear(GLbitfield mask);
    void getFloats(GLenum pname, float* params);
    void getDoubles(GLenum pname, double* params);
    void getIntegers(GLenum pname, GLint* params);

    // Vertices
    void begin(GLenum mode);
    void end();
    void normal(float x, float y, float z);
    void colour(float r, float g, float b, float a);
    void vertex(float x, float y, float z);

    // Client arrays
    void clientState(GLenum array, bool on);
    void vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void normalPointer(GLenum type, GLsizei stride, const void* pointer);
    void drawArrays(GLenum mode, GLint first, GLsizei count);
    void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

    // The frame drawn since the last call, handed over and forgotten.
    Frame takeFrame();
    // Gives a frame's memory back once it is drawn, for the next frames to fill.
    void recycle(Frame&& frame);

    // For tests: every primitive as received and as assembled.
    std::function<void(const InputPrimitive&)> onInput;
    std::function<void(const Assembled&)> onAssembled;

private:
    struct Stack {
        std::vector<Matrix> matrices;
        std::size_t maxDepth;
        Matrix& top() { return matrices.back(); }
    };
    struct ArrayPointer {
        bool enabled = false;
        GLint size = 3;
        GLenum type = GL_FLOAT;
        GLsizei stride = 0;
        const void* pointer = nullptr;
    };

    void fail(GLenum error);
    bool refusedInsideBeginEnd();
    Stack& currentStack();
    bool* capabilityFlag(GLenum cap);
    void updateNormalMatrix();
    Vec3 eyeNormal() const;
    Vec3 eyePosition(float x, float y, float z) const;
    void arrayElement(GLint index);
    void assemble();
    void emitTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const Rgba* flat);
    void emitLine(const ClipVertex& a, const ClipVertex& b, const Rgba* flat);
    void emitPoint(const ClipVertex& p);
    Batch& currentBatch();
    void startBatch();
    DrawState drawState() const;

    GLenum error_ = GL_NO_ERROR;
    GLenum matrixMode_ = GL_MODELVIEW;
    Stack modelview_;
    Stack projection_;
    Stack texture_;
    std::array<double, 9> normalMatrix_{};
    bool normalMatrixStale_ = true;
    std::array<GLint, 4> viewport_{0, 0, 0, 0};

    Lighting lighting_;
    Material front_;
    Material back_;
    bool lightingOn_ = false;
    bool depthTest_ = false;
    bool blend_ = false;
    bool lineSmooth_ = false;
    bool normalize_ = false;
    bool cullFace_ = false;
    GLenum shadeModel_ = GL_SMOOTH;
    float lineWidth_ = 1.0F;
    GLenum blendSource_ = GL_ONE;
    GLenum blendDestination_ = GL_ZERO;
    Rgba clearColour_{0.0F, 0.0F, 0.0F, 0.0F};

    Vec3 currentNormal_{0.0F, 0.0F, 1.0F};
    Rgba currentColour_{1.0F, 1.0F, 1.0F, 1.0F};
    bool inside_ = false;
    GLenum mode_ = GL_POINTS;
    Floats16 modelviewProjection_{};
    std::vector<ClipVertex> primitive_;
    InputPrimitive input_;

    ArrayPointer vertexArray_;
    ArrayPointer normalArray_;

    Frame frame_;
    std::vector<std::vector<BatchVertex>> spare_;
};

// The context the GL entry points of the browser build act on.
Context& context();

} // namespace fixedgl
