// The fuzz targets' shared set-up: platform services of our own (a clock that
// only moves when told, no keys, no caller, the files in memory) and one
// drop-file run per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The files there are at the start of a run (none other).
using FuzzFiles = std::vector<std::pair<std::string, std::string>>;

// A fresh session, the files, then ReadDropFile on dropPath; when the read
// got through, the session goes on for a while and WriteDropFile runs. The
// error report and every other end of the program are clean outcomes; any
// other exception escaping is a fault and aborts.
void FuzzDropFileRun(const std::string& dropPath, const FuzzFiles& files,
                     const std::vector<std::string>& configLines = {});

// The input as bytes.
inline std::string FuzzBytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// A valid PCBoard set-up for the targets that fuzz one of its files.
std::string FuzzPcboardSys();
std::string FuzzPcboardDat();
std::string FuzzUserRecord();
// A valid 52-line DOOR.SYS.
std::string FuzzDoorSys();
