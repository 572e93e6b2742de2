// The run-time failure report: the local "ERROR!" screen, one line in
// CSWICK.ERR, and the end of the program.
#pragma once

#include <cstdint>
#include <string>

// The text of an error number ("Undefined error" for numbers not in the table).
std::string ErrorText(int16_t number);

[[noreturn]] void ReportError(int16_t number, int16_t line);
// The same, with what failed (a file's name and the step): the line on
// standard error names it.
[[noreturn]] void ReportError(int16_t number, int16_t line, const std::string& what);

// Only the line in CSWICK.ERR, for a failure the program goes on from (a
// full disk at the end of a play still lets the caller leave in order). A
// log that cannot be written is given up: false then.
bool LogError(int16_t number, int16_t line);

// Runs body; a RuntimeFailure or any other exception from it (but not the
// end of the program) goes to ReportError with a fitting number. This is the
// error handler every module runs under.
template <typename Body>
void UnderErrorHandler(Body&& body);

// The error number for an exception that is not a RuntimeFailure.
int16_t ErrorNumberFor(const std::exception& failure);

#include "kit/display/report_error_inl.h"
