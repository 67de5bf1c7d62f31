#pragma once
// Bit-exact comparison for values the program defines exactly. Expected values in the
// tests are worked out outside the program (python3 struct/fractions or by hand) and
// written as hex float literals, so a failure shows both sides in the same notation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>

namespace exact {

template <typename Float, typename Bits>
::testing::AssertionResult sameBits(Float actual, Float expected)
{
    Bits a = 0;
    Bits e = 0;
    std::memcpy(&a, &actual, sizeof a);
    std::memcpy(&e, &expected, sizeof e);
    if (a == e) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream message;
    message << std::hexfloat << "got " << actual << ", expected " << expected;
    return ::testing::AssertionFailure() << message.str();
}

inline ::testing::AssertionResult sameBits(float actual, float expected)
{
    return sameBits<float, std::uint32_t>(actual, expected);
}

inline ::testing::AssertionResult sameBits(double actual, double expected)
{
    return sameBits<double, std::uint64_t>(actual, expected);
}

// A float compared with a double literal would be widened silently: demand one type.
template <typename Actual, typename Expected>
::testing::AssertionResult sameBits(Actual, Expected) = delete;

} // namespace exact

#define EXPECT_BITS(actual, expected) EXPECT_TRUE(::exact::sameBits((actual), (expected)))
