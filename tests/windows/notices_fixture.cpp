// A program that links a library whose notice the Windows packages do not carry
// (GoogleTest): the notices check must reject it.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return 0;
}
