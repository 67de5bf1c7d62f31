#pragma once
// The same GL calls made on two implementations: the system's (Mesa, with its GLU and
// freeglut) and the fixed-function layer of the browser build (its entry points and
// the shapes compiled against it carry the prefix fixedgl_ in the native build). A case
// runs one sequence of calls on each and compares what they hold or draw.

#include <GL/freeglut.h>
#include <GL/glu.h>

#define FIXEDGL_DECLARE(name) extern "C" decltype(::name) fixedgl_##name;
#define FIXEDGL_CALLS(X)                                                                                             \
    X(glGetError) X(glMatrixMode) X(glLoadIdentity) X(glMultMatrixf) X(glMultMatrixd) X(glPushMatrix)               \
    X(glPopMatrix) X(glTranslatef) X(glTranslated) X(glRotatef) X(glRotated) X(glScalef) X(glScaled) X(glOrtho)      \
    X(glFrustum) X(glViewport) X(glMaterialfv) X(glLightfv) X(glLightModelfv) X(glEnable) X(glDisable)               \
    X(glShadeModel) X(glLineWidth) X(glClear) X(glGetDoublev) X(glBegin) X(glEnd) X(glNormal3f) X(glVertex3f) X(glVertex3d)     \
    X(gluPerspective) X(gluLookAt) X(gluNewQuadric) X(gluDeleteQuadric) X(gluQuadricDrawStyle) X(gluQuadricNormals) X(gluCylinder)      \
    X(glutSolidTetrahedron) X(glutWireTetrahedron) X(glutSolidCube) X(glutWireCube) X(glutSolidOctahedron)          \
    X(glutWireOctahedron) X(glutSolidDodecahedron) X(glutWireDodecahedron) X(glutSolidIcosahedron)                  \
    X(glutWireIcosahedron) X(glutSolidSphere) X(glutWireSphere) X(glutSolidCone) X(glutWireCone) X(glutSolidTorus)  \
    X(glutWireTorus) X(glutSolidTeapot) X(glutWireTeapot)
FIXEDGL_CALLS(FIXEDGL_DECLARE)
#undef FIXEDGL_DECLARE

namespace webgltest {

struct Api {
#define FIXEDGL_MEMBER(name) decltype(&::name) name;
    FIXEDGL_CALLS(FIXEDGL_MEMBER)
#undef FIXEDGL_MEMBER
};

#define FIXEDGL_SYSTEM(name) &::name,
#define FIXEDGL_LAYER(name) &fixedgl_##name,
inline const Api mesa{FIXEDGL_CALLS(FIXEDGL_SYSTEM)};
inline const Api layer{FIXEDGL_CALLS(FIXEDGL_LAYER)};
#undef FIXEDGL_SYSTEM
#undef FIXEDGL_LAYER

} // namespace webgltest
