// GL 1.1's entry points, each a thin forwarder to the one fixed-function context, so
// that a call tracer can stand in front of any of them. In the browser build these are
// the GL functions the program, GLUT's shapes and GLU call; in the native build
// (native_names.h) they carry a prefix, so that the tests can run them beside the
// system's own GL.

#include "context.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

// Looked up on every call instead of being kept in a pointer here, so all the entry points below
// act on the same state.
fixedgl::Context& gl() { return fixedgl::context(); }

// Sixteen floats are read at once, so m must be non-null and hold a full matrix; the callers test
// for null first. GL's column-major order is kept: elements 12 to 14 are the translation.
fixedgl::Floats16 floats16(const GLfloat* m)
{
    fixedgl::Floats16 out{};
    std::copy_n(m, 16, out.begin());
    return out;
}

// Doubles are rounded to float before any arithmetic, so the d and f forms of a matrix call give
// the same result once their elements round to the same floats.
fixedgl::Floats16 floats16(const GLdouble* m)
{
    fixedgl::Floats16 out{};
    std::transform(m, m + 16, out.begin(), [](double v) { return static_cast<float>(v); });
    return out;
}

// Narrows the arguments of the double entry points, since the context's vertices, normals,
// translations, rotations and scales are all float.
float f(double v) { return static_cast<float>(v); }

} // namespace

extern "C" {

GLenum glGetError() { return gl().takeError(); }

void glMatrixMode(GLenum mode) { gl().matrixMode(mode); }
void glLoadIdentity() { gl().loadIdentity(); }
// A null matrix makes the call do nothing and records no error. The test has to come before
// floats16, which dereferences the pointer straight away.
void glLoadMatrixf(const GLfloat* m) { if (m != nullptr) { gl().loadMatrix(floats16(m)); } }
void glLoadMatrixd(const GLdouble* m) { if (m != nullptr) { gl().loadMatrix(floats16(m)); } }
void glMultMatrixf(const GLfloat* m) { if (m != nullptr) { gl().multMatrix(floats16(m)); } }
void glMultMatrixd(const GLdouble* m) { if (m != nullptr) { gl().multMatrix(floats16(m)); } }
void glPushMatrix() { gl().pushMatrix(); }
void glPopMatrix() { gl().popMatrix(); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { gl().translate(x, y, z); }
// Rounding happens before the call, so this is exactly glTranslatef with the nearest floats; the
// same goes for glRotated and glScaled.
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { gl().translate(f(x), f(y), f(z)); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { gl().rotate(angle, x, y, z); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { gl().rotate(f(angle), f(x), f(y), f(z)); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { gl().scale(x, y, z); }
void glScaled(GLdouble x, GLdouble y, GLdouble z) { gl().scale(f(x), f(y), f(z)); }
// The planes go on as doubles, unlike the arguments of glTranslated, because the context's ortho
// and frustum take doubles. Any rounding is left to the code behind them.
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble fa) { gl().ortho(l, r, b, t, n, fa); }
void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble fa) { gl().frustum(l, r, b, t, n, fa); }
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { gl().viewport(x, y, width, height); }

void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) { gl().material(face, pname, params); }
// The pointer reaches a single float that lives until this call returns. That suits a pname with
// one value, such as GL_SHININESS, while colours with four components go through glMaterialfv.
void glMaterialf(GLenum face, GLenum pname, GLfloat param) { gl().material(face, pname, &param); }
void glGetMaterialfv(GLenum face, GLenum pname, GLfloat* params) { gl().getMaterial(face, pname, params); }
void glLightfv(GLenum light, GLenum pname, const GLfloat* params) { gl().light(light, pname, params); }
void glLightModelfv(GLenum pname, const GLfloat* params) { gl().lightModel(pname, params); }

// Enabling and disabling share one context method, so a new capability needs no change here.
void glEnable(GLenum cap) { gl().setCapability(cap, true); }
void glDisable(GLenum cap) { gl().setCapability(cap, false); }
GLboolean glIsEnabled(GLenum cap) { return gl().isEnabled(cap) ? GL_TRUE : GL_FALSE; }
void glShadeModel(GLenum mode) { gl().shadeModel(mode); }
void glLineWidth(GLfloat width) { gl().lineWidth(width); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) { gl().blendFunc(sfactor, dfactor); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { gl().clearColour(r, g, b, a); }
void glClear(GLbitfield mask) { gl().clear(mask); }
// The frame goes to WebGL as a whole when the buffers are swapped.
void glFlush() {}
void glFinish() {}
void glGetFloatv(GLenum pname, GLfloat* params) { gl().getFloats(pname, params); }
void glGetDoublev(GLenum pname, GLdouble* params) { gl().getDoubles(pname, params); }
void glGetIntegerv(GLenum pname, GLint* params) { gl().getIntegers(pname, params); }

void glBegin(GLenum mode) { gl().begin(mode); }
void glEnd() { gl().end(); }
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { gl().normal(x, y, z); }
void glNormal3d(GLdouble x, GLdouble y, GLdouble z) { gl().normal(f(x), f(y), f(z)); }
// The three components are read now and passed by value, so the caller may reuse or change its
// array as soon as this returns.
void glNormal3fv(const GLfloat* v) { gl().normal(v[0], v[1], v[2]); }
// A colour without alpha is opaque: glColor3f(1, 0, 0) sets the same current colour as
// glColor4f(1, 0, 0, 1).
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { gl().colour(r, g, b, 1.0F); }
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { gl().colour(r, g, b, a); }
void glColor4fv(const GLfloat* v) { gl().colour(v[0], v[1], v[2], v[3]); }
// No textures: texture coordinates are taken and dropped.
void glTexCoord2f(GLfloat, GLfloat) {}
void glTexCoord2fv(const GLfloat*) {}
// A flat vertex lies in the plane z = 0 of object space, and the current matrices still move it
// from there.
void glVertex2f(GLfloat x, GLfloat y) { gl().vertex(x, y, 0.0F); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { gl().vertex(x, y, z); }
void glVertex3fv(const GLfloat* v) { gl().vertex(v[0], v[1], v[2]); }
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) { gl().vertex(f(x), f(y), f(z)); }
void glVertex3dv(const GLdouble* v) { gl().vertex(f(v[0]), f(v[1]), f(v[2])); }

void glEnableClientState(GLenum array) { gl().clientState(array, true); }
void glDisableClientState(GLenum array) { gl().clientState(array, false); }
// No vertex is read here, just the address handed on. As in GL, the caller's array has to stay
// alive and in place until the draws that use it are done.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) { gl().vertexPointer(size, type, stride, pointer); }
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer) { gl().normalPointer(type, stride, pointer); }
// Nothing is stored, in line with the dropped texture coordinates above, so the array behind this
// pointer is not read.
void glTexCoordPointer(GLint, GLenum, GLsizei, const GLvoid*) {}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) { gl().drawArrays(mode, first, count); }
// GL 1.1 has no buffer objects, so indices is an address in client memory and not an offset into a
// buffer.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) { gl().drawElements(mode, count, type, indices); }

} // extern "C"
