// Drop files for the tests: the fixtures of tests/dropfiles/fixtures, text
// drop files built line by line (DOOR.SYS of the game's usual caller), the
// session as start-up leaves it before the drop file is read, the error log,
// and the loop every format's line tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kit/dropfiles/dropfiles.h"
#include "kit/session.h"
#include "support/harness.h"

// The bytes of tests/dropfiles/fixtures/name.
std::string Fixture(const std::string& name);
// Lines joined, each ended by CR LF.
std::string CrLf(std::initializer_list<std::string> lines);

// The session record as DoorStartup has it when it calls ReadDropFile; the
// clock stands at 10:00 on 21 December 1994.
void StartBeforeDropFile(const std::string& dropFilePath);
// ReadDropFile for the path; the exit code when it ended the program, else -1.
int ReadAs(DoorHarness& h, const std::string& dropFilePath);
int Write(DoorHarness& h);
// The lines CSWICK.ERR gained, "" when none.
std::string ErrorLog(const DoorHarness& h);

// Little-endian fields and text for building binary records.
void PutText(std::string& record, size_t offset, const std::string& text);
void PutInt16(std::string& record, size_t offset, int value);
void PutInt32(std::string& record, size_t offset, int32_t value);

// The text with every line end (CR LF or bare LF) as CR CR LF, as a
// Windows tool writing CR LF in text mode leaves it.
std::string WithWindowsLineEnds(const std::string& text);

// The CR LF lines of a text, and back.
std::vector<std::string> SplitCrLf(const std::string& text);
std::string JoinCrLf(const std::vector<std::string>& lines);

// A text drop file line by line: lines replaced (1-based), cut to a count,
// and its bytes with CR LF line ends.
class DropLines {
public:
    explicit DropLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    DropLines& Line(size_t number, const std::string& text);
    // Only the first count lines (empty ones added up to it).
    DropLines& Lines(size_t count);
    const std::vector<std::string>& All() const { return lines_; }
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

// A fixture of tests/dropfiles/fixtures with CR LF line ends, line by line.
DropLines FixtureLines(const std::string& name);
// DOOR.SYS of the game's tests: Lucky Punter on COM1 at 38400, 60 minutes
// left, ANSI graphics (GR), password SECRET; all 52 lines.
DropLines DoorSysLines();

// One case of the formats' line tests: a fixture with some of its lines
// replaced, written where the door finds it and read as start-up reads it.
struct EditedDropFile {
    std::string fixture;  // "": no file at all
    std::vector<std::pair<size_t, std::string>> lines = {};  // 1-based line, its text
    size_t keep = 0;        // 0: every line of the fixture; else only the first keep
    std::string onDisk = "";  // relative to the scratch directory; "": the fixture's name
    std::string path = "";    // as the configuration names it; "": onDisk
};
// Writes the file and reads it: ReadAs's exit code.
int ReadEdited(DoorHarness& h, const EditedDropFile& file);
// The lines the door wrote back to the file.
std::vector<std::string> WrittenLines(const DoorHarness& h, const EditedDropFile& file);

// For each case, on a fresh harness: edit(c) gives the file, which is
// written and read; check(h, c, exitCode) then looks at what was read.
template <class Case, size_t N, class Edit, class Check>
void ReadEachEdited(const Case (&cases)[N], Edit&& edit, Check&& check)
{
    for (const Case& c : cases) {
        const EditedDropFile file = edit(c);
        std::string trace = file.path.empty() ? (file.onDisk.empty() ? file.fixture : file.onDisk) : file.path;
        for (const auto& [number, text] : file.lines) trace += " line " + std::to_string(number) + " \"" + text + "\"";
        SCOPED_TRACE(trace);
        DoorHarness h;
        const int code = ReadEdited(h, file);
        check(h, c, code);
    }
}
