// GLUT's window, callbacks and main loop on the page's canvas (see web_glut.h).

#include "web_glut.h"

#include "../gl/fixed_gl.h"

#include <GL/freeglut.h>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

constexpr const char* canvas = "#canvas";

struct Window {
    int width = 300; // GLUT's own default size
    int height = 300;
    bool created = false;
    void (*display)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    void (*keyboard)(unsigned char, int, int) = nullptr;
    void (*mouse)(int, int, int, int) = nullptr;
    void (*motion)(int, int) = nullptr;
    void (*idle)() = nullptr;
    int pointerX = 0;
    int pointerY = 0;
    int buttonsDown = 0;
};

Window window;

// clang-format off
EM_JS(void, setPageTitle, (const char* title), {
    document.title = UTF8ToString(title);
});
// clang-format on

// The one code point of a key's UTF-8 text; none for keys that type no character ("Enter",
// "ArrowLeft", "Dead" and the like are named, not typed) or type several.
std::optional<char32_t> typedCharacter(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    // The length a lead byte announces: 1 for ASCII, 2 to 4 for the rest.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() != length) {
        return std::nullopt;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

// What a desktop GLUT delivers for a character typed with Ctrl held: X's rule for the
// control characters ('@' to '~' and space lose all but their low five bits, '2' is NUL,
// '3' to '7' are ESC to US, '8' is DEL, '/' is US); other characters stay as typed.
char32_t withControl(char32_t code)
{
    if ((code >= U'@' && code < 0x7F) || code == U' ') {
        return code & 0x1F;
    }
    if (code == U'2') {
        return 0;
    }
    if (code >= U'3' && code <= U'7') {
        return code - (U'3' - 0x1B);
    }
    if (code == U'8') {
        return 0x7F;
    }
    if (code == U'/') {
        return 0x1F;
    }
    return code;
}

EM_BOOL onKeyDown(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/)
{
    const std::optional<char32_t> typed = typedCharacter(event->key);
    // GLUT hands the keyboard callback Latin-1 characters only.
    if (!typed || window.keyboard == nullptr) {
        return EM_FALSE;
    }
    const char32_t code = event->ctrlKey ? withControl(*typed) : *typed;
    if (code > 0xFF) {
        return EM_FALSE;
    }
    window.keyboard(static_cast<unsigned char>(code), window.pointerX, window.pointerY);
    // The page does not also scroll on space; the browser keeps its own Ctrl and Meta keys.
    return event->ctrlKey || event->metaKey ? EM_FALSE : EM_TRUE;
}

// A browser's button numbers (0 left, 1 middle, 2 right) are GLUT's.
EM_BOOL onMouseButton(int type, const EmscriptenMouseEvent* event, void* /*data*/)
{
    window.pointerX = static_cast<int>(event->targetX);
    window.pointerY = static_cast<int>(event->targetY);
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    window.buttonsDown += down ? 1 : -1;
    window.buttonsDown = window.buttonsDown < 0 ? 0 : window.buttonsDown;
    if (window.mouse != nullptr) {
        window.mouse(event->button, down ? GLUT_DOWN : GLUT_UP, window.pointerX, window.pointerY);
    }
    return EM_TRUE;
}

// GLUT's motion callback sees the pointer move with a button held.
EM_BOOL onMouseMove(int /*type*/, const EmscriptenMouseEvent* event, void* /*data*/)
{
    window.pointerX = static_cast<int>(event->targetX);
    window.pointerY = static_cast<int>(event->targetY);
    if (event->buttons != 0 && window.motion != nullptr) {
        window.motion(window.pointerX, window.pointerY);
    }
    return EM_FALSE;
}

// The wheel is buttons 3 (up) and 4 (down), each pressed and released, as freeglut has it.
EM_BOOL onWheel(int /*type*/, const EmscriptenWheelEvent* event, void* /*data*/)
{
    if (window.mouse != nullptr && event->deltaY != 0.0) {
        const int button = event->deltaY < 0.0 ? 3 : 4;
        window.mouse(button, GLUT_DOWN, window.pointerX, window.pointerY);
        window.mouse(button, GLUT_UP, window.pointerX, window.pointerY);
    }
    return EM_TRUE;
}

void listen()
{
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_FALSE, onMouseButton);
    emscripten_set_mouseup_callback(canvas, nullptr, EM_FALSE, onMouseButton);
    emscripten_set_mousemove_callback(canvas, nullptr, EM_FALSE, onMouseMove);
    emscripten_set_wheel_callback(canvas, nullptr, EM_FALSE, onWheel);
}

void reshapeAndDisplay()
{
    if (window.reshape != nullptr) {
        window.reshape(window.width, window.height);
    }
    if (window.display != nullptr) {
        window.display();
    }
}

// One animation frame: the idle callback, once.
void animationFrame()
{
    if (window.idle != nullptr) {
        window.idle();
    }
}

// The program has ended: the page's events and frames reach it no more.
void stopCallbacks()
{
    window = Window{};
    emscripten_cancel_main_loop();
}

} // namespace

// The program's exit, wherever it is called. Emscripten's own exit keeps the runtime
// while the main loop runs: it ends only the callback it was called from, and runs no exit
// handlers. Forced, it ends the program: the exit handlers run (stopCallbacks among
// them), the page is told the status, and no frame or event reaches the program again.
extern "C" [[noreturn]] void __wrap_exit(int status)
{
    emscripten_force_exit(status);
    __builtin_unreachable();
}

extern "C" void kelvaneGlutResize(int width, int height)
{
    // A desktop GLUT reshapes only for a new size; a window has at least one pixel.
    if (!window.created || width <= 0 || height <= 0 || (width == window.width && height == window.height)) {
        return;
    }
    window.width = width;
    window.height = height;
    emscripten_set_canvas_element_size(canvas, width, height);
    reshapeAndDisplay();
}

void glutInit(int* /*argc*/, char** /*argv*/)
{
    std::atexit(stopCallbacks);
}

void glutInitDisplayMode(unsigned int /*mode*/)
{
    // Every mode the program asks for (RGB, double-buffered, with depth) is the one the
    // context is created with.
}

void glutInitWindowSize(int width, int height)
{
    window.width = width;
    window.height = height;
}

void glutInitWindowPosition(int /*x*/, int /*y*/)
{
    // The page places the canvas.
}

int glutCreateWindow(const char* title)
{
    setPageTitle(title);
    emscripten_set_canvas_element_size(canvas, window.width, window.height);
    if (fixedGlOpenContext(canvas) == 0) {
        // As a desktop GLUT does when it cannot open its window.
        std::fputs("kelvane: this browser gives no WebGL 1 context: cannot open the window\n", stderr);
        std::exit(1);
    }
    window.created = true;
    listen();
    return 1;
}

void glutDisplayFunc(void (*callback)())
{
    window.display = callback;
}

void glutReshapeFunc(void (*callback)(int, int))
{
    window.reshape = callback;
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    window.keyboard = callback;
}

void glutMouseFunc(void (*callback)(int, int, int, int))
{
    window.mouse = callback;
}

void glutMotionFunc(void (*callback)(int, int))
{
    window.motion = callback;
}

void glutIdleFunc(void (*callback)())
{
    window.idle = callback;
}

void glutMainLoop()
{
    // The window's first events: its size, then its first picture.
    reshapeAndDisplay();
    // Never returns: the browser calls animationFrame once per frame from now on.
    emscripten_set_main_loop(animationFrame, 0, 1);
}

void glutSwapBuffers()
{
    fixedGlPresent();
}
