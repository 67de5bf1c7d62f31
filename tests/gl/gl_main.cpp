// The test program's entry: one GLUT window of a known size for the whole process,
// opened the way the program opens its own (RGB, double-buffered, depth), and never
// handed to glutMainLoop. The cases call the program's functions directly.

#include "gl_fixture.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

bool exposed = false;

void noteExposure() { exposed = true; }

// Keeps GLUT's default reshape (a glViewport of its own) out of the cases.
void ignoreReshape(int /*width*/, int /*height*/) {}

class GlutWindow : public ::testing::Environment {
public:
    void SetUp() override
    {
        int argc = 1;
        char name[] = "gl_tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(gltest::windowWidth, gltest::windowHeight);
        glutInitWindowPosition(0, 0);
        glutCreateWindow("gl_tests");
        glutDisplayFunc(noteExposure);
        glutReshapeFunc(ignoreReshape);
        waitUntilShown();
        // The context's initial attributes, which every case's reset pops back to.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
    }

private:
    // Reading the front buffer needs a mapped window; the first display callback
    // arrives once the server has exposed it.
    static void waitUntilShown()
    {
        using namespace std::chrono_literals;
        for (int attempt = 0; attempt < 500 && !exposed; ++attempt) {
            glutMainLoopEvent();
            if (!exposed) {
                std::this_thread::sleep_for(10ms);
            }
        }
        if (!exposed) {
            std::cerr << "gl_tests: the window was never shown\n";
            std::exit(2);
        }
        glFinish();
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlutWindow);
    return RUN_ALL_TESTS();
}
