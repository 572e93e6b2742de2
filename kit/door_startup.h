// The kit's start-up from the command line, the configuration file and the
// drop file.
#pragma once

#include <string>

// The command line the program was started with (argv[1..] joined by blanks),
// before the kit upper-cases it. Set by main() or the test harness.
void SetCommandLine(const std::string& commandLine);

void DoorStartup();

// Opens the caller's port in the session's mode (FOSSIL or direct); a FOSSIL
// driver that does not answer ends the door with "Fossil driver not initialized!".
void OpenCallerPort();

// True in a local session whose BBS handed over a line with /FD: its bytes
// are dropped and its end ends the session.
bool LocalLineWatched();

// For the sysop's notices: a drop-file path of the kit (upper-cased) as the
// sysop wrote it, where it was named ("line 1 of DOOR.CFG", "--dropfile of
// the command line"), and the configuration file as the command line gave it.
std::string DropFileAsNamed(const std::string& path);
std::string DropFileNamedBy();
const std::string& ConfigurationAsWritten();

// The game's lines of the configuration file that DoorStartup left open:
// true and the line when there is a further one.
bool ReadConfigLine(std::string& line);
void CloseConfigFile();

