// The frames of the fixed-function context drawn with WebGL 1: every vertex arrives
// transformed and lit, so one tiny shader passes it through, and a frame is one upload
// and one draw per run of unchanged state (usually one). Line quads fade out over
// their outer half pixel when smoothing asked for it.

#include "context.h"
#include "fixed_gl.h"

#include <emscripten/html5.h>
#include <webgl/webgl1.h>

#include <cstddef>
#include <utility>

namespace {

// Takes each finished frame from the context, draws it and hands it back for reuse. The GL objects
// are built at the first present and kept in one file-level struct, so a context must be current
// before that, and a reset makes the next present build them again. The upload and the draw loop
// walk the batches in the same order, so a running vertex count is all that links a batch to its
// place in the buffer.
constexpr const char* vertexShader = R"(
attribute vec4 position;
attribute vec4 colour;
attribute vec2 line;
varying vec4 vColour;
varying vec2 vLine;
void main() {
    vColour = colour;
    vLine = line;
    gl_Position = position;
}
)";

// Coverage is 0.5 where abs(vLine.x) equals vLine.y and reaches 0 or 1 half a unit to either side.
// With vLine.y = 1.5, an x of 1 gives 1, 1.5 gives 0.5 and 2 gives 0. Only alpha is scaled, so the
// fade shows only with a blend function that uses source alpha.
constexpr const char* fragmentShader = R"(
precision mediump float;
varying vec4 vColour;
varying vec2 vLine;
void main() {
    float coverage = clamp(vLine.y + 0.5 - abs(vLine.x), 0.0, 1.0);
    gl_FragColor = vec4(vColour.rgb, vColour.a * coverage);
}
)";

struct Objects {
    GLuint program = 0;
    GLuint buffer = 0;
    GLint position = -1;
    GLint colour = -1;
    GLint line = -1;
};

// A nonzero program means that all the fields are set; ready() fills them together after a
// successful link.
Objects objects;

// Compile status is not read here: a shader that failed to compile makes the link fail, and
// ready() tests that.
GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

bool ready()
{
    if (objects.program != 0) {
        return true;
    }
    const GLuint program = emscripten_glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentShader);
    emscripten_glAttachShader(program, vertex);
    emscripten_glAttachShader(program, fragment);
    emscripten_glLinkProgram(program);
    // Attached shaders are only marked for deletion, and go when the program does.
    emscripten_glDeleteShader(vertex);
    emscripten_glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    emscripten_glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The program field stays 0, so this frame is not drawn and the next present tries again.
    if (linked != GL_TRUE) {
        emscripten_glDeleteProgram(program);
        return false;
    }
    objects.program = program;
    emscripten_glGenBuffers(1, &objects.buffer);
    objects.position = emscripten_glGetAttribLocation(program, "position");
    objects.colour = emscripten_glGetAttribLocation(program, "colour");
    objects.line = emscripten_glGetAttribLocation(program, "line");
    return true;
}

// The offset is in bytes into the buffer bound at the time of the call, so upload() has to bind it
// first. A location of -1, an attribute the linked program lacks, is skipped because the cast
// would turn it into a huge index.
void attribute(GLint location, GLint size, std::size_t offset)
{
    if (location < 0) {
        return;
    }
    const auto index = static_cast<GLuint>(location);
    emscripten_glEnableVertexAttribArray(index);
    emscripten_glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(fixedgl::BatchVertex),
                                     reinterpret_cast<const void*>(offset));
}

void capability(GLenum cap, bool on)
{
    if (on) {
        emscripten_glEnable(cap);
    } else {
        emscripten_glDisable(cap);
    }
}

void apply(const fixedgl::DrawState& state)
{
    emscripten_glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    capability(GL_DEPTH_TEST, state.depthTest);
    capability(GL_BLEND, state.blend);
    emscripten_glBlendFunc(state.blendSource, state.blendDestination);
}

void clear(const fixedgl::Batch& batch)
{
    if (batch.clearMask == 0) {
        return;
    }
    const fixedgl::Rgba& c = batch.clearColour;
    emscripten_glClearColor(c[0], c[1], c[2], c[3]);
    emscripten_glClearDepthf(1.0F);
    // glClear leaves depth untouched while depth writes are masked off.
    emscripten_glDepthMask(GL_TRUE);
    emscripten_glClear(batch.clearMask);
}

// All the frame's vertices in one buffer, each batch where the one before it ends.
void upload(const fixedgl::Frame& frame)
{
    std::size_t total = 0;
    for (const fixedgl::Batch& batch : frame.batches) {
        total += batch.vertices.size();
    }
    constexpr std::size_t size = sizeof(fixedgl::BatchVertex);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, objects.buffer);
    // Null data allocates fresh storage for the whole frame, which the loop then fills. Batches of
    // 6 and 12 vertices reserve 18 and start at vertices 0 and 6.
    emscripten_glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * size), nullptr, GL_STREAM_DRAW);
    std::size_t offset = 0;
    for (const fixedgl::Batch& batch : frame.batches) {
        if (!batch.vertices.empty()) {
            emscripten_glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * size),
                                       static_cast<GLsizeiptr>(batch.vertices.size() * size), batch.vertices.data());
        }
        offset += batch.vertices.size();
    }
}

void draw(const fixedgl::Frame& frame)
{
    emscripten_glUseProgram(objects.program);
    emscripten_glDisable(GL_DITHER);
    upload(frame);
    attribute(objects.position, 4, offsetof(fixedgl::BatchVertex, clip));
    attribute(objects.colour, 4, offsetof(fixedgl::BatchVertex, colour));
    attribute(objects.line, 2, offsetof(fixedgl::BatchVertex, across));
    GLint first = 0;
    for (const fixedgl::Batch& batch : frame.batches) {
        apply(batch.state);
        // The clear comes before the batch's own vertices, and happens even when it has none.
        clear(batch);
        const auto count = static_cast<GLsizei>(batch.vertices.size());
        if (count > 0) {
            emscripten_glDrawArrays(GL_TRIANGLES, first, count);
        }
        first += count;
    }
}

} // namespace

extern "C" void fixedGlPresent(void)
{
    // The frame is taken and recycled even when nothing can be drawn.
    fixedgl::Frame frame = fixedgl::context().takeFrame();
    if (ready()) {
        draw(frame);
    }
    fixedgl::context().recycle(std::move(frame));
}

// Forgets the names without deleting them, since names from a lost context mean nothing in its
// successor.
extern "C" void fixedGlResetContext(void) { objects = Objects{}; }

// Returns nonzero only if the context was both created and made current; a handle of zero or less
// is an error.
int fixedGlOpenContext(const char* target)
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    // The picture survives compositing, so a frame without a clear draws over the previous one.
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(target, &attributes);
    return context > 0 && emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS;
}
