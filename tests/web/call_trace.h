#pragma once
// A trace of every GL, GLU and GLUT call the program makes, with its arguments: one line
// per call, floats in their shortest exact form (equal text, equal bits), the same text
// whichever build writes it. Linked with the linker's --wrap for each traced function
// (natively in front of Mesa and freeglut, in the browser in front of our own GL layer,
// shapes and GLUT), so that the traces of two builds can be compared byte for byte.

#include <string>

namespace calltrace {

// Notes every traced call into `into` from now on; with `forward`, each call is then
// made, else only noted (where there is no GL to make it, as under node).
void record(std::string& into, bool forward);
void stop();

} // namespace calltrace
