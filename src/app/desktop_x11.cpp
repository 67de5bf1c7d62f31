// On X, GLUT names its window only by its title: docks, task switchers and software
// centres match a window to its desktop entry by WM_CLASS, tell whose it is by
// _NET_WM_PID (with the WM_CLIENT_MACHINE that GLUT sets), and show _NET_WM_ICON.
#include "app/desktop.h"

#include "window_icon.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

namespace {

// The desktop entry's StartupWMClass names the same class.
char className[] = "Kelvane";
char instanceName[] = "kelvane";
char pidAtomName[] = "_NET_WM_PID";
char iconAtomName[] = "_NET_WM_ICON";

// A ChangeProperty request's own 24 bytes, in the 4-byte units of a request's length.
constexpr long changePropertyUnits = 6;

void setClass(Display* display, Window window)
{
    XClassHint hint{instanceName, className};
    XSetClassHint(display, window, &hint);
}

// Xlib takes 32-bit property items as longs, whatever a long's size.
void setCardinals(Display* display, Window window, Atom property, const std::vector<unsigned long>& items)
{
    // The icon is larger than a request may be without BIG-REQUESTS: it goes in as many
    // requests as the server needs, the first replacing what was there.
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) {
        units = XMaxRequestSize(display);
    }
    const auto perRequest = static_cast<std::size_t>(units - changePropertyUnits);
    int mode = PropModeReplace;
    for (std::size_t start = 0; start < items.size(); start += perRequest) {
        const std::size_t count = std::min(perRequest, items.size() - start);
        const auto* data = reinterpret_cast<const unsigned char*>(items.data() + start);
        XChangeProperty(display, window, property, XA_CARDINAL, 32, mode, data, static_cast<int>(count));
        mode = PropModeAppend;
    }
}

} // namespace

void joinDesktop()
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    // No window of GLUT's is current (its creation was only noted): nothing to name.
    if (display == nullptr || drawable == None) {
        return;
    }
    const Window window = drawable;
    std::array<char*, 2> names{pidAtomName, iconAtomName};
    std::array<Atom, 2> atoms{};
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());

    setClass(display, window);
    setCardinals(display, window, atoms[0], {static_cast<unsigned long>(getpid())});
    setCardinals(display, window, atoms[1], std::vector<unsigned long>(std::begin(windowIcon), std::end(windowIcon)));
    XFlush(display);
}
