#pragma once
// Logs what the system's freeglut and GLU send to libGL, in the form the layer reports
// what it receives: this binary defines the libGL functions those libraries call, so
// the dynamic linker binds them here; each logs and passes the call on to libGL.

#include "context.h"

#include <vector>

namespace webgltest {

void startLogging();
std::vector<fixedgl::InputPrimitive> stopLogging();

} // namespace webgltest
