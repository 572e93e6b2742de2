// The two ways a run ends early, carried up the stack as exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Ends the program with an exit code. Thrown by DoorExit, ReportError and
// the start-up refusals; caught only by main() and the test harness.
struct ProgramExit {
    int code = 0;
};

// A run-time failure not answered where it happened: the program's error
// number (53 file not found, 62 input past end, ...) and the location of the
// failing step. The kit's handlers pass it on to ReportError.
struct RuntimeFailure : std::runtime_error {
    RuntimeFailure(int16_t errorNumber, int16_t location, const std::string& what = "run-time failure")
        : std::runtime_error(what), number(errorNumber), line(location) {}
    int16_t number;
    int16_t line;
};
