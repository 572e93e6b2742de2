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

// PCBoard: PCBOARD.SYS, PCBOARD.DAT and the caller's users-file record.
void ReadPcboardSys();
void ReadPcboardDat();
void ReadPcbUserRecord();
void WritePcboardSys();
void WritePcbUserRecord();

void ReadUsersSys();
void WriteUsersSys();
void ReadDoorSys();
void WriteDoorSys();
void ReadDorinfo();
void WriteDorinfo();
void ReadCallinfo();
void WriteCallinfo();
void ReadSfdoors();
void WriteSfdoors();
void ReadUserinfo();
void WriteUserinfo();
// GTUSER.BBS gives no port and node: two more configuration lines do.
void ReadGtuserConfigLines();
void ReadGtuser();
void ReadTribbs();
void WriteTribbs();
// DOOR32.SYS: kind 11, never written back; a missing file is error 53 at
// location 32.
constexpr int16_t kDoor32SysType = 11;
constexpr int16_t kDoor32SysCode = 32;
void ReadDoor32Sys();
