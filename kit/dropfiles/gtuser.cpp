// GTUSER.BBS: one line whose fields stand between its spaces; never written back.
#include <algorithm>

#include "kit/door_startup.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/failure.h"

namespace {

constexpr int16_t kOverflow = 6;

// The security level letter: z to a give 1 to 26, Z to A 27 to 52, 9 to 0
// 53 to 62, anything else 63.
int16_t LevelOfLetter(Text line)
{
    char c = line.empty() ? '\0' : line[0];
    if (c >= 'a' && c <= 'z') return int16_t('z' - c + 1);
    if (c >= 'A' && c <= 'Z') return int16_t('Z' - c + 27);
    if (c >= '0' && c <= '9') return int16_t('9' - c + 53);
    return 63;
}

// The 1-based positions s1 to s9 of the spaces that bound the fields. s7 is
// looked for from two characters after s6. A space that is not there counts
// as the end of the line, so the fields after it are empty.
std::vector<size_t> SpacePositions(Text line)
{
    std::vector<size_t> s;
    size_t end = line.size() + 1;
    size_t from = 1;
    for (int k = 1; k <= 9; ++k) {
        if (k == 7) from = s.back() + 2;
        size_t found = from <= line.size() ? line.find(' ', from - 1) : std::string::npos;
        size_t position = found == std::string::npos ? end : found + 1;
        s.push_back(position);
        from = position + 1;
    }
    return s;
}

// Field k: from s(k) to just before s(k+1), trimmed.
std::string Field(Text line, const std::vector<size_t>& s, int k)
{
    size_t from = s[size_t(k - 1)], to = s[size_t(k)];
    if (to <= from) return "";
    return Trim(Mid(line, from, to - from));
}

void ReadRateField(Text rate)
{
    size_t comma = rate.find(',');
    if (comma != std::string::npos) {
        session.portRateText = rate.substr(0, comma);
        session.baudText = rate.substr(comma + 1);
    } else {
        session.baudText = rate;
    }
    if (rate.find("LOCAL") != std::string::npos) {
        session.baudText = "LOCAL";
        session.localOnly = 1;
    }
}

// The port and the node come from the configuration file, 1 when missing or below 1.
int16_t ConfigNumber()
{
    std::string line;
    if (!ReadConfigLine(line)) return 1;
    int16_t value = 1;
    ReadOnLine("line " + std::to_string(session.config.next) + " of " + ConfigurationAsWritten(),
               [&] { value = Number(Trim(line)); });
    return value < 1 ? int16_t(1) : value;
}

// The fields of the one line.
void TakeFields(Text line)
{
    std::vector<size_t> s = SpacePositions(line);

    session.securityLevel = LevelOfLetter(line);
    session.firstName = Field(line, s, 1);
    session.lastName = Field(line, s, 2);
    std::replace(session.lastName.begin(), session.lastName.end(), ';', ' ');
    session.fullName = session.firstName + " " + session.lastName;
    ReadRateField(Field(line, s, 4));
    if (Field(line, s, 5) == "ANSI") session.colourMode = -1;
    session.lastCallDate = Field(line, s, 6);
    int32_t minutesA = Number(Field(line, s, 7));
    int32_t minutesB = Number(Field(line, s, 8));
    session.loginTimeText = Right(line, 5);
    session.loginMinute = MinuteOfTimeText(session.loginTimeText);

    // The time already spent on the BBS today comes off the smaller allowance.
    const int32_t spent = MinutesSinceLogon(ClockMinuteOfDay(), session.loginMinute);
    int32_t limit = std::min(minutesA, minutesB) - spent;
    if (limit < INT16_MIN || limit > INT16_MAX) throw RuntimeFailure(kOverflow, 0, ReadingPlace::Prefix() + "GTUSER.BBS time limit out of range");
    session.timeLimit = int16_t(limit);
    session.localDisplay = -1;
}

// GTUSER.BBS gives no port and node: two more configuration lines do.
void ReadGtuserConfigLines()
{
    session.comPort = ConfigNumber();
    session.node = ConfigNumber();
}

void ReadGtuser()
{
    ReadGtuserConfigLines();
    CheckDropFile(DropFileOnDisk(), 45);
    std::vector<std::string> lines = ReadDropLines(DropFileOnDisk(), 1, true);
    const std::string line = lines.empty() ? "" : lines[0];
    ReadOnLine(1, [&] { TakeFields(line); });
}

}  // namespace

extern const DropFileKind kGtuserKind = {"GTUSER.BBS", nullptr, 9, DropFamily::Lines, ReadGtuser, nullptr};
