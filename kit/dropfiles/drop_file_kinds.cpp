// The table of drop-file kinds. A new format is a file of its own that
// defines its DropFileKind, and its line here.
#include "kit/dropfiles/drop_file_kinds.h"

#include "kit/session.h"

extern const DropFileKind kPcboardSysKind;
extern const DropFileKind kUsersSysKind;
extern const DropFileKind kDoorSysKind;
extern const DropFileKind kCallinfoKind;
extern const DropFileKind kDorinfoKind;
extern const DropFileKind kSfdoorsKind;
extern const DropFileKind kUserinfoKind;
extern const DropFileKind kGtuserKind;
extern const DropFileKind kTribbsKind;
extern const DropFileKind kDoor32SysKind;

namespace {

// Tested in this order (so C:\DORINFO\DOOR.SYS is a DOOR.SYS); the refusal
// of an unknown name lists them in it too.
const DropFileKind* const kKinds[] = {
    &kPcboardSysKind,
    &kUsersSysKind,
    &kDoorSysKind,
    &kCallinfoKind,
    &kDorinfoKind,
    &kSfdoorsKind,
    &kUserinfoKind,
    &kGtuserKind,
    &kTribbsKind,
    &kDoor32SysKind,
};

bool Named(const DropFileKind& kind, Text path)
{
    if (kind.named != nullptr) return kind.named(path);
    return Right(path, std::char_traits<char>::length(kind.name)) == kind.name;
}

}  // namespace

std::span<const DropFileKind* const> DropFileKinds() { return kKinds; }

const DropFileKind* DropFileKindNamed(Text path)
{
    for (const DropFileKind* kind : kKinds)
        if (Named(*kind, path)) return kind;
    return nullptr;
}

const DropFileKind* DropFileKindRead()
{
    for (const DropFileKind* kind : kKinds)
        if (kind->type == session.dropFileType) return kind;
    return nullptr;
}

bool DropFileFamilyIs(DropFamily family)
{
    const DropFileKind* kind = DropFileKindRead();
    return kind != nullptr && kind->family == family;
}
