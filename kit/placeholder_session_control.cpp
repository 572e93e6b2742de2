// Temporary: replaced piece by piece by the real kit code; delete when empty.
#include <string>
#include "kit/display/report_error.h"
#include "kit/detect_ansi.h"
#include "kit/door_exit.h"
#include "kit/sysop_keys.h"
#include "kit/status_line.h"
#include "kit/time_check.h"
#include <stdexcept>
// The stub's name ends the message, so a call to StatusLine reports "not built yet: StatusLine".
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

std::string ErrorText(int16_t) { NotBuilt("ErrorText"); }
// The error functions throw as well, so a handler that calls one raises a new logic_error in place
// of a report.
void ReportError(int16_t, int16_t) { NotBuilt("ReportError"); }
int16_t ErrorNumberFor(const std::exception&) { NotBuilt("ErrorNumberFor"); }
void CheckTime(int32_t&) { NotBuilt("CheckTime"); }
void UpdateTimeAccounting() { NotBuilt("UpdateTimeAccounting"); }
void DetectAnsi() { NotBuilt("DetectAnsi"); }
// Throws instead of ending the program, so code after a DoorExit call is not reached, but a catch
// further up can still run.
void DoorExit(const std::string&) { NotBuilt("DoorExit"); }
void SysopKey(int16_t) { NotBuilt("SysopKey"); }
void RedrawScreen(const ScreenImage&) { NotBuilt("RedrawScreen"); }
void StatusLine() { NotBuilt("StatusLine"); }
void HelpLine() { NotBuilt("HelpLine"); }
