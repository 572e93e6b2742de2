// The fuzz targets' shared set-up: platform services of our own (a clock that
// only moves when told, no keys, no caller, the files in memory) and one
// drop-file run per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The files there are at the start of a run (none other): names and bytes,
// which need to last only for the call.
using FuzzFiles = std::vector<std::pair<std::string_view, std::string_view>>;

// A fresh session, the files, then ReadDropFile on dropPath; when the read
// got through, the session goes on for a while and WriteDropFile runs. The
// error report and every other end of the program are clean outcomes; any
// other exception escaping is a fault and aborts. An error report must have
// done its whole work: the line in CSWICK.ERR, the sysop's notice with the
// same error, and its text on the local screen; a fault otherwise.
void FuzzDropFileRun(const std::string& dropPath, const FuzzFiles& files,
                     const std::vector<std::string>& configLines = {});

// The input as bytes, copied or not.
inline std::string FuzzBytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }
inline std::string_view FuzzView(const uint8_t* data, size_t size) { return std::string_view(reinterpret_cast<const char*>(data), size); }

// A valid PCBoard set-up for the targets that fuzz one of its files.
const std::string& FuzzPcboardSys();
const std::string& FuzzPcboardDat();
const std::string& FuzzUserRecord();
// A valid 52-line DOOR.SYS.
const std::string& FuzzDoorSys();
