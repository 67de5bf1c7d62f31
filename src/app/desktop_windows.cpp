#include "app/desktop.h"

void joinDesktop()
{
}
