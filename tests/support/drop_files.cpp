#include "support/drop_files.h"

#include <fstream>
#include <sstream>

#include "support/harness.h"

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VELVANE_SOURCE_DIR) + "/tests/dropfiles/fixtures/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string CrLf(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void StartBeforeDropFile(const std::string& dropFilePath)
{
    SetStartedKitIdentity();
    session.kitStartMinute = 600;
    session.bbsName = "Test BBS";
    session.sysopFirstName = "Jane";
    session.sysopLastName = "Sysop";
    session.sysopName = "Jane Sysop";
    session.dropFilePath = dropFilePath;
}

int ReadAs(DoorHarness& h, const std::string& dropFilePath)
{
    StartBeforeDropFile(dropFilePath);
    return h.Run([] { ReadDropFile(); });
}

int Write(DoorHarness& h) { return h.Run([] { WriteDropFile(); }); }

std::string ErrorLog(const DoorHarness& h) { return h.Exists("CSWICK.ERR") ? h.ReadFile("CSWICK.ERR") : ""; }

void PutText(std::string& record, size_t offset, const std::string& text) { record.replace(offset, text.size(), text); }

void PutInt16(std::string& record, size_t offset, int value)
{
    record[offset] = char(value & 0xFF);
    record[offset + 1] = char((value >> 8) & 0xFF);
}

void PutInt32(std::string& record, size_t offset, int32_t value)
{
    for (size_t i = 0; i < 4; ++i) record[offset + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
}

std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string WithWindowsLineEnds(const std::string& text)
{
    std::string windows;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') windows += "\r\r";
        windows += text[i];
    }
    return windows;
}

DropLines& DropLines::Line(size_t number, const std::string& text)
{
    if (lines_.size() < number) lines_.resize(number);
    lines_[number - 1] = text;
    return *this;
}

DropLines& DropLines::Lines(size_t count)
{
    lines_.resize(count);
    return *this;
}

std::string DropLines::Text() const { return JoinCrLf(lines_); }

DropLines FixtureLines(const std::string& name) { return DropLines(SplitCrLf(Fixture(name))); }

DropLines DoorSysLines()
{
    return DropLines({"COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "Lucky Punter", "SPRINGFIELD, IL",
                      "217-555-1212", "217-555-3434", "SECRET", "110", "42", "12/20/94", "3600", "60", "GR", "23", "Y",
                      "1", "1", "12/31/99", "17", "Z", "5", "12", "200", "1024", "07/04/70", "C:\\BBS\\",
                      "C:\\BBS\\GEN\\", "Jane Sysop", "JD", "02:30", "Y", "Y", "Y", "7", "0", "12/20/94", "10:00",
                      "09:50", "999", "1", "300", "2000", "Nice guy", "0", "12"});
}

namespace {

std::string OnDisk(const EditedDropFile& file) { return file.onDisk.empty() ? file.fixture : file.onDisk; }

}  // namespace

int ReadEdited(DoorHarness& h, const EditedDropFile& file)
{
    if (!file.fixture.empty()) {
        DropLines lines = FixtureLines(file.fixture);
        for (const auto& [number, text] : file.lines) lines.Line(number, text);
        if (file.keep > 0) lines.Lines(file.keep);
        h.WriteFile(OnDisk(file), lines.Text());
    }
    return ReadAs(h, file.path.empty() ? OnDisk(file) : file.path);
}

std::vector<std::string> WrittenLines(const DoorHarness& h, const EditedDropFile& file)
{
    return SplitCrLf(h.ReadFile(OnDisk(file)));
}
