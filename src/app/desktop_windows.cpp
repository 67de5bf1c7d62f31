// The program is a console program, so that a start from a command line keeps its
// console, its output and its exit status. Started from Explorer, the Start menu or the
// installer's last page, Windows opens a console for it alone, which would stand empty
// beside the window for as long as the animation runs: that one is let go once the
// window is up. A console that another process shares is the user's and stays.
#include "app/desktop.h"

#include <windows.h>

void joinDesktop()
{
    // Two are enough to tell "only this process" from "shared"; a larger count comes back
    // as the number needed.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) {
        FreeConsole();
    }
}
