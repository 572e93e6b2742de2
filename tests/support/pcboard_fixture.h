// A PCBoard set-up of our own in the scratch directory: PCBOARD.SYS (150
// bytes, as real ones run past the 128-byte record), PCBOARD.DAT naming the
// users file, and a users file of three records, the caller in record 3.
#pragma once

#include <string>
#include <vector>

#include "support/drop_files.h"

struct PcboardFixture {
    std::string pcboardSys;
    std::vector<std::string> pcboardDat;
    std::string usersFile;

    PcboardFixture();
    // Writes the three files into dir (relative to the scratch directory).
    void WriteInto(const DoorHarness& h, const std::string& dir) const;
    std::string& CallerRecord() { return callerRecord_; }
    std::string UsersFileWithCaller() const;

private:
    std::string callerRecord_;
};

inline PcboardFixture::PcboardFixture()
{
    pcboardSys.assign(150, ' ');
    // Bytes no one interprets, and the bytes past the record, must come back as they were.
    for (size_t i : {61, 62, 126, 127}) pcboardSys[i] = char(0xB0 + i % 16);
    for (size_t i = 66; i < 80; ++i) pcboardSys[i] = char(i);
    for (size_t i = 112; i < 125; ++i) pcboardSys[i] = char(0x80 + i);
    PutText(pcboardSys, 128, "PAST THE RECORD\x01\x02\x03\x04\x05\x06\x07");
    PutText(pcboardSys, 0, "-1");
    PutText(pcboardSys, 2, " 0");
    PutText(pcboardSys, 4, "-1");
    PutText(pcboardSys, 6, " 0");
    PutText(pcboardSys, 8, " ");
    PutText(pcboardSys, 9, "-1");
    PutText(pcboardSys, 11, "Y");
    PutText(pcboardSys, 12, "N");
    PutText(pcboardSys, 13, "38400");
    PutText(pcboardSys, 18, "14400");
    PutInt16(pcboardSys, 23, 3);
    PutText(pcboardSys, 25, "JOHN");
    PutText(pcboardSys, 40, "SECRET");
    PutInt16(pcboardSys, 52, 590);
    PutInt16(pcboardSys, 54, 5);
    PutText(pcboardSys, 56, "09:50");
    PutInt16(pcboardSys, 63, 512);
    PutText(pcboardSys, 65, "3");
    PutText(pcboardSys, 80, "ENG");
    PutText(pcboardSys, 84, "JOHN DOE");
    PutInt16(pcboardSys, 109, 60);
    pcboardSys[111] = 2;
    PutText(pcboardSys, 125, "1");

    pcboardDat.assign(119, "");
    for (size_t i = 0; i < pcboardDat.size(); ++i) pcboardDat[i] = "LINE " + std::to_string(i + 1);
    pcboardDat[28] = "MAIN\\USERS ";
    pcboardDat[77] = "0";

    callerRecord_.assign(400, ' ');
    for (size_t i = 0; i < 25; ++i) callerRecord_[i] = char('a' + i);
    for (size_t i = 191; i < 400; ++i) callerRecord_[i] = char(i & 0xFF);
    PutText(callerRecord_, 25, "SPRINGFIELD, IL");
    PutText(callerRecord_, 61, "217-555-3434");
    PutText(callerRecord_, 74, "217-555-1212");
    PutText(callerRecord_, 87, "950317");
    PutText(callerRecord_, 93, "\x01\x02\x03\x04\x05");
    PutText(callerRecord_, 98, "YZ?");
    PutText(callerRecord_, 101, "941201");
    callerRecord_[107] = char(110);
    PutInt16(callerRecord_, 108, 42);
    callerRecord_[110] = char(23);
    PutInt16(callerRecord_, 111, 5);
    PutInt16(callerRecord_, 113, 12);
    PutText(callerRecord_, 115, "\x11\x12\x13\x14\x15\x16\x17\x18");
    PutText(callerRecord_, 123, "A FINE CALLER");
    PutText(callerRecord_, 153, "\x7f\x7e\x7d");
    PutText(callerRecord_, 185, "991231");
}

inline std::string PcboardFixture::UsersFileWithCaller() const
{
    return std::string(400, '1') + std::string(400, '2') + callerRecord_;
}

inline void PcboardFixture::WriteInto(const DoorHarness& h, const std::string& dir) const
{
    h.WriteFile(dir + "/PCBOARD.SYS", pcboardSys);
    h.WriteFile(dir + "/PCBOARD.DAT", JoinCrLf(pcboardDat));
    h.WriteFile("main/users", UsersFileWithCaller());
}
