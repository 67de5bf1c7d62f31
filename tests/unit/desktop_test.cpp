// The desktop layer where GLUT has made no window current (a program whose window
// creation failed or was only noted): it has nothing to name and must leave it at that,
// without a display to reach.

#include "app/desktop.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <GL/glx.h>
#endif

namespace {

TEST(JoinDesktop, WithoutACurrentWindowReturnsAndLeavesNothingCurrent)
{
#ifndef _WIN32
    ASSERT_EQ(glXGetCurrentDisplay(), nullptr);
#endif
    joinDesktop();
#ifndef _WIN32
    EXPECT_EQ(glXGetCurrentDisplay(), nullptr);
    EXPECT_EQ(glXGetCurrentDrawable(), static_cast<GLXDrawable>(None));
#endif
}

} // namespace
