#pragma once
// A log of what the program hands to OpenGL, GLU and GLUT while it draws. The gl_tests
// binary is linked with the linker's --wrap for the calls below, so every call the
// program's own code makes to them goes through a wrapper here, which notes it while a
// CallLog is recording and then makes the real call. Calls that GLUT and GLU make inside
// their own shapes are not seen: what counts is what the program asks for.
//
// Each call becomes one line of text. A primitive (glBegin) or a shape also notes the GL
// state it is drawn with, read back from the real context just before the real call.
// Floats are written in their shortest exact form, so equal lines mean equal bits.
//
// While a log records, the calls that set up GLUT (glutInit to glutCreateWindow, the
// callback registrations, glutMainLoop) and exit are noted and not made: the test
// process keeps its own window, and the program's entry can be run as a function. exit
// then throws ProgramExit instead of ending the process.

#include <GL/gl.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace gltest {

class CallLog {
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    // How many logged lines start with this text.
    [[nodiscard]] int count(const std::string& prefix) const;

    void add(std::string line) { lines_.push_back(std::move(line)); }

private:
    std::vector<std::string> lines_;
};

// The exact text the log uses for a number and for a colour or vertex.
std::string number(double value);
std::string tuple(std::initializer_list<double> values);
std::string floatTuple(std::initializer_list<float> values);

// The state a primitive or shape is drawn with, as the log writes it after " | ".
struct DrawState {
    float lineWidth;
    std::array<float, 4> diffuse; // front material, RGBA
    std::string modelview;       // "identity", or translateScale(...)
    GLint modelviewDepth;
    GLenum matrixMode;
    GLenum polygonMode; // of both faces
    bool lighting;
};

std::string describe(const DrawState& state);

// Thrown by exit while a log records.
struct ProgramExit {
    int status;
};

// How the log writes a pointer (glutInit's argv).
std::string pointer(const void* address);
std::string translateScale(std::initializer_list<double> translation, std::initializer_list<double> scale);

} // namespace gltest
