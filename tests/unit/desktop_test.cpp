// The desktop layer where GLUT has made no window current (a program whose window
// creation failed or was only noted): it has nothing to name and must leave it at that,
// without a display to reach. (Only X has a current window to look at; elsewhere the
// layer is called all the same.)

#include "app/desktop.h"

#include <gtest/gtest.h>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <GL/glx.h>
#endif

namespace {

TEST(JoinDesktop, WithoutACurrentWindowReturnsAndLeavesNothingCurrent)
{
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    ASSERT_EQ(glXGetCurrentDisplay(), nullptr);
#endif
    joinDesktop();
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    EXPECT_EQ(glXGetCurrentDisplay(), nullptr);
    EXPECT_EQ(glXGetCurrentDrawable(), static_cast<GLXDrawable>(None));
#endif
}

} // namespace
