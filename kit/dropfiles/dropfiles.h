// Drop files: the reader chosen from the drop-file name at start-up and the
// writer of the same kind at exit (the kit's modules GETSYS and PUTSYS).
#pragma once

#include <cstdint>
#include <string>

// Picks the reader from the end of dropFilePath and fills the session record.
void ReadDropFile();
// Runs the writer of dropFileType (nothing for GTUSER.BBS or no drop file).
void WriteDropFile();

// The drop file to open: dropFilePath as the sysop spelt it, so that the
// name on disk is found in one look; the case-insensitive look-up is only
// made when that spelling is not there.
std::string DropFileOnDisk();

// Ends the program through the error report (53, code) when path cannot be
// opened for reading, after telling the sysop on the local screen.
void CheckDropFile(const std::string& path, int16_t code);

// When the configuration file's name is a drop file's (DOOR.SYS given as the
// first word), what the sysop is told instead of the configuration's fault;
// else "".
std::string DropFileGivenAsConfiguration(const std::string& configAsWritten);

// The DOOR.SYS reader, run also for the DOOR.SYS beside a USERINFO.DAT.
void ReadDoorSys();

// DOOR32.SYS: a missing file, or a line it names that is not there, is
// reported at location 32; line 1 as read, for that report.
constexpr int16_t kDoor32SysCode = 32;
std::string Door32CommTypeAsRead();
