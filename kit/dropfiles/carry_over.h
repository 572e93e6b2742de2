// Values a drop-file reader keeps only so that its writer can put them back:
// the binary records as read, and the fields of each format that the session
// record has no place for.
#pragma once

#include <cstdint>
#include <string>

struct DropFileCarryOver {
    // Binary records as read (short files padded with NULs), written back in
    // place so that every byte not replaced goes back as it came.
    std::string pcboardSys;      // PCBOARD.SYS record 1, 128 bytes
    std::string pcbUserRecord;   // the caller's 400-byte record in the users file
    std::string usersSysHeader;  // USERS.SYS record 1, 258 or 285 bytes
    std::string usersFilePath;   // line 29 of PCBOARD.DAT

    // PCBOARD.SYS
    std::string nodeChatFlag;
    std::string languageExt;

    // USERS.SYS
    int16_t usersSysVersion = 0;
    int16_t elapsedTimeOn = 0;

    // DOOR.SYS (and the USERINFO.DAT set-up, which reads DOOR.SYS first)
    std::string comPortText;  // also DORINFOx.DEF line 4 and CALLINFO.BBS line 29
    std::string doorSysBaudLine;
    std::string doorSysDateLine;  // line 17 as read: returned as it came while lastCallDate is unchanged
    std::string secondsLeftText;
    std::string mainDir;
    std::string genDir;
    std::string doorSysSysopName;
    std::string eventTime;
    std::string ansiNgText;         // also USERINFO.DAT line 4
    std::string recordLockingText;  // also DORINFOx.DEF line 6
    std::string lastCallTime;
    int16_t parityBits = 0;
    int16_t defaultColor = 0;
    int16_t timeCredits = 0;
    int16_t doorsOpened = 0;
    int32_t maxDailyFiles = 0;

    // DORINFOx.DEF (dropBbsName is shared with TRIBBS.SYS line 17)
    std::string dropBbsName;
    std::string dorinfoSysopFirst;
    std::string dorinfoSysopLast;
    std::string dorinfoBaudLine;
    std::string trailingLine;  // DORINFOx.DEF line 13, SFDOORS.DAT line 33

    // CALLINFO.BBS
    std::string callinfoLine10, callinfoLine11, callinfoLine18, callinfoLine24;
    std::string callinfoLine27, callinfoLine28, callinfoLine32, callinfoLine33;
    std::string callinfoLine34, callinfoLine36;
    int32_t callinfoLine16 = 0;

    // SFDOORS.DAT
    int32_t sfdoorsLine8 = 0, sfdoorsLine15 = 0, sfdoorsLine16 = 0, sfdoorsLine25 = 0;
    int16_t sfdoorsLine14 = 0;
    std::string sfdoorsLine9, sfdoorsLine10, sfdoorsLine17, sfdoorsLine18, sfdoorsLine19;
    std::string sfdoorsLine20, sfdoorsLine22, sfdoorsLine23;

    // USERINFO.DAT
    std::string userinfoLine3, userinfoLine6, userinfoLine7, userinfoLine9;
    std::string userinfoLine12, userinfoLine14, userinfoLine16;
    int16_t userinfoLine10 = 0, userinfoLine11 = 0, userinfoLine13 = 0;
    int32_t userinfoLine17 = 0, userinfoLine18 = 0;

    // TRIBBS.SYS
    std::string tribbsLine15;

    // DOOR32.SYS line 1 as read, for the refusal of a comm type the door does not know
    std::string door32CommTypeText;
};
