// Helpers of the drop-file tests: fixtures from the test tree, the session as
// start-up leaves it before the drop file is read, and the error log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/dropfiles/dropfiles.h"
#include "kit/session.h"
#include "support/harness.h"

// The bytes of tests/dropfiles/fixtures/name.
std::string Fixture(const std::string& name);
// Lines joined, each ended by CR LF.
std::string CrLf(std::initializer_list<std::string> lines);

// The session record as DoorStartup has it when it calls ReadDropFile; the
// clock stands at 10:00 on 21 December 1994.
void StartBeforeDropFile(const std::string& dropFilePath);
// ReadDropFile for the path; the exit code when it ended the program, else -1.
int ReadAs(DoorHarness& h, const std::string& dropFilePath);
int Write(DoorHarness& h);
// The lines CSWICK.ERR gained, "" when none.
std::string ErrorLog(const DoorHarness& h);

// Little-endian fields and text for building binary records.
void PutText(std::string& record, size_t offset, const std::string& text);
void PutInt16(std::string& record, size_t offset, int value);
void PutInt32(std::string& record, size_t offset, int32_t value);

// The text with every line end (CR LF or bare LF) as CR CR LF, as a
// Windows tool writing CR LF in text mode leaves it.
std::string WithWindowsLineEnds(const std::string& text);

// The CR LF lines of a text, and back.
std::vector<std::string> SplitCrLf(const std::string& text);
std::string JoinCrLf(const std::vector<std::string>& lines);
