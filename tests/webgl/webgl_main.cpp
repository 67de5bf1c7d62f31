// One GLUT window with a current Mesa context for the whole process, opened as the
// program opens its own. The cases read state back and use feedback mode: nothing
// needs the window to be shown.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

class GlutWindow : public ::testing::Environment {
public:
    void SetUp() override
    {
        int argc = 1;
        char name[] = "webgl_tests";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(640, 480);
        glutCreateWindow("webgl_tests");
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlutWindow);
    return RUN_ALL_TESTS();
}
