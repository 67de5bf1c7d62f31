#pragma once
// Counts the heap allocations made through operator new while the program runs, in
// all and those asked for by code in this executable (our own code and the library
// templates it instantiates), as opposed to the shared libraries (Mesa, LLVM, GLU,
// freeglut, the C++ runtime's own code).

#include <cstdint>

struct AllocationCounts {
    std::uint64_t all;
    std::uint64_t ours;
};

AllocationCounts allocationCounts();
