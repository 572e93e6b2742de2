// The mailer's folders (outbound, inbound, a node's filebox) as the league
// uses them: plain files in a directory outside the game directory, listed,
// read with a size limit, written whole under a name that mailers skip
// until it is complete, and removed. Links are never followed.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The names of the regular files in folder (no links, no directories);
// empty when it cannot be read.
std::vector<std::string> FolderFileNames(const std::string& folder);

// The whole file, or nullopt when it is missing, not a regular file, a
// link, or larger than limit bytes (tooLarge tells which).
std::optional<std::string> ReadFolderFile(const std::string& folder, const std::string& name, size_t limit,
                                          bool* tooLarge = nullptr);

// Writes bytes as folder/name: first to ".name.tmp.PID" (a mailer sends no
// file whose name begins with a dot), synced, then renamed over any older
// file of that name. mode is the new file's permissions. false, with the
// reason in problem, when it cannot be done; nothing half written is left.
bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& bytes, int mode,
                     std::string& problem);

// A new file that must not exist yet (a private key): created with mode,
// never over an existing file or link. false with the reason otherwise.
bool CreateNewFile(const std::string& path, const std::string& bytes, int mode, std::string& problem);

// Removes folder/name when it is a regular file or a link (never a directory).
void RemoveFolderFile(const std::string& folder, const std::string& name);

// Why this process cannot use path as asked ("" when it can): read, and
// with write also create and remove (for a folder), or replace (a file).
// The reason says what a sysop needs to mend it: "not there", or
// "permission denied (owner bbs, group ftn, mode 0600; the door runs as
// ftn (uid 64000), groups ftn)".
std::string AccessProblem(const std::string& path, bool write);

// The permission bits of a file (0640), -1 when it is not there.
int PermissionBits(const std::string& path);

// The folder, made (as the umask allows) when it is not there yet; a link
// or a file of that name is left as it is and the move into it fails.
void MakeFolder(const std::string& path);
