#include "render/camera.h"

#include "app/settings.h"

#include <GL/gl.h>
#include <GL/glu.h>

// Computed from the default box at compile time. The small y offset keeps the view
// direction off the up vector (0, 0, 1), where the look-at would be undefined.
constinit Vector3 eye{0.0F, static_cast<float>(defaultSettings.boxHalfY * -0.05),
                      static_cast<float>(defaultSettings.boxHalfZ * -1.1)};

namespace {

constexpr double degreesPerZoom = 45.0;
constexpr double nearPlane = 0.1;

void loadPerspective(double zoomFactor)
{
    const Vector3 corner{static_cast<float>(settings.boxHalfX), static_cast<float>(settings.boxHalfY),
                         static_cast<float>(settings.boxHalfZ)};
    const double farPlane = difference(corner, eye).magnitude();
    gluPerspective(degreesPerZoom * zoomFactor, settings.aspect, nearPlane, farPlane);
    gluLookAt(eye.x, eye.y, eye.z, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
}

void loadOrthographic(double zoomFactor)
{
    // Depth is the box's own z range whatever the zoom.
    glOrtho(-settings.boxHalfX * zoomFactor, settings.boxHalfX * zoomFactor, -settings.boxHalfY * zoomFactor,
            settings.boxHalfY * zoomFactor, -settings.boxHalfZ, settings.boxHalfZ);
}

} // namespace

void applyProjection(double zoomFactor)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (settings.perspective) {
        loadPerspective(zoomFactor);
    } else {
        loadOrthographic(zoomFactor);
    }
}
