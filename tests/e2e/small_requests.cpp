// Preloaded into the program, it makes the server look to the program as one without
// BIG-REQUESTS (as Xlib reports such a server), where no request may exceed 65535 units:
// the window's icon, larger than that, must then go in several requests and still arrive
// whole. Xlib itself is left as it is.
#include <X11/Xlib.h>

extern "C" long XExtendedMaxRequestSize(Display* /*display*/)
{
    return 0;
}
