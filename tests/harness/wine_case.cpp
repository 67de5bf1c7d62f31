// A Windows program for the Wine desktops' own test: "fail" ends it with status 1,
// "wait PATH" writes PATH once it runs and then waits to be stopped, anything else ends
// it with 0.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "fail") == 0) {
        return 1;
    }
    if (argc > 2 && std::strcmp(argv[1], "wait") == 0) {
        std::FILE* note = std::fopen(argv[2], "w");
        if (note == nullptr) {
            return 2;
        }
        std::fputs("running\n", note);
        std::fclose(note);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    return 0;
}
