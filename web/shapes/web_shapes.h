#pragma once
// web/shapes: GLUT's shapes (glutSolid* and glutWire*: tetrahedron, cube, octahedron,
// dodecahedron, icosahedron, sphere, cone, torus, teapot and the rest of freeglut's) and
// GLU's quadrics (gluNewQuadric, gluQuadricDrawStyle, gluQuadricNormals, gluCylinder,
// gluSphere, gluDisk...) and projections (gluPerspective, gluLookAt, gluOrtho2D,
// gluProject...), compiled from freeglut's and GLU's own sources against the
// fixed-function layer (web/gl), so that each makes exactly the GL calls, in the same
// order and with the same values, as the native libraries. They are declared by the
// standard headers, which this one brings in.

#include <GL/freeglut.h>
#include <GL/glu.h>
