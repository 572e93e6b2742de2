// The PCBoard steps shared by the PCBOARD.SYS and the USERS.SYS set-ups.
#pragma once

#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_record.h"

// The USERS.SYS set-up, whose PCBoard files stand beside its USERS.SYS.
extern const DropFileKind kUsersSysKind;

void ReadPcboardSys();
void ReadPcboardDat();
void ReadPcbUserRecord();
void WritePcboardSys();
void WritePcbUserRecord();

// PCBOARD.SYS itself, or the one beside a USERS.SYS.
std::string PcboardSysPath();
// The connect speed first (an empty one ends the program at once), then the
// record's fields for this reader (Use::ReadPcboard or Use::ReadUsersSys).
void TakePcboardSys(Text record, unsigned use);
// The kept record with this writer's fields, written back as record 1.
void StorePcboardSys(unsigned use);
