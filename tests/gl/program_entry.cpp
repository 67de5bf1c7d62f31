// The program's own main, built into the test binary as an ordinary function so that a
// case can run it while the call log records: the log stands in for GLUT's set-up and
// returns from glutMainLoop at once.

#define main programMain
#include "app/main.cpp"
#undef main
