// The program Discwright.
#include <cstdio>
#include <exception>

#include "App/Startup.h"

// Runs the program; an escaping standard exception becomes exit code 1.
int main(int argc, char** argv)
{
    try {
        return app::RunProgram(argc, argv);
    } catch (const std::exception& e) {
        // The log file may not be started yet.
        std::fprintf(stderr, "Discwright: %s\n", e.what());
        return 1;
    }
}
