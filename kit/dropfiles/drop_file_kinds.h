// The drop-file kinds the door reads, kept as a command table is: each
// format's file defines its one entry, and drop_file_kinds.cpp lists them.
#pragma once

#include <cstdint>
#include <span>

#include "kit/dropfiles/drop_text.h"

// What the kit beyond a kind's reader and writer must know of it.
enum class DropFamily {
    Pcboard,  // PCBoard's own files: the sysop's wishes for after the call (ALT-N, ALT-X) go back in them
    Lines,    // a text file that names a port or a local call
    Handle,   // names the caller's line as a descriptor the door inherits
};

struct DropFileKind {
    // The name the sysop is told (DORINFOx.DEF), and the test of the
    // upper-cased path that picks the kind: nullptr when the path must end
    // in the name.
    const char* name;
    bool (*named)(Text path);
    // dropFileType: what the session record keeps of the kind read, for the
    // write-back at exit and the status rows. Stored numbers never change.
    int16_t type;
    DropFamily family;
    void (*read)();
    void (*write)();  // nullptr: never written back
};

// Every kind, in the order the names are tested: the first that matches wins.
std::span<const DropFileKind* const> DropFileKinds();
// The kind whose name test the upper-cased path passes, or nullptr.
const DropFileKind* DropFileKindNamed(Text path);
// The kind read into this session (dropFileType), or nullptr when none was.
const DropFileKind* DropFileKindRead();
// True when this session's drop file is of the family.
bool DropFileFamilyIs(DropFamily family);
