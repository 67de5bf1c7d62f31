// A program that needs a DLL Windows does not have (MinGW-w64's winpthreads): the
// linkage check must reject it.
#include <pthread.h>

int main()
{
    return pthread_self() == 0 ? 1 : 0;
}
