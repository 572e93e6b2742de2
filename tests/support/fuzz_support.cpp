#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdlib>

#include "kit/display/report_error.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "support/memory_files.h"

namespace {

class StillClock : public Clock {
public:
    DateTime Now() override
    {
        DateTime t;
        t.year = 1994;
        t.month = 12;
        t.day = 21;
        long seconds = 10 * 3600 + long(ms_ / 1000);
        t.hour = int(seconds / 3600 % 24);
        t.minute = int(seconds / 60 % 60);
        t.second = int(seconds % 60);
        return t;
    }
    void SleepMs(long milliseconds) override { ms_ += milliseconds > 0 ? milliseconds : 0; }
    int64_t MonotonicMs() override { return ms_; }
    void Reset() { ms_ = 0; }

private:
    int64_t ms_ = 0;
};

class NoKeys : public LocalKeyboard {
public:
    std::string ReadKey() override { return ""; }
};

class ClockWaiter : public InputWaiter {
public:
    explicit ClockWaiter(StillClock& clock) : clock_(clock) {}
    void Wait(long milliseconds) override { clock_.SleepMs(milliseconds < 1 ? 1 : milliseconds); }
    void Pause(long milliseconds, bool) override { clock_.SleepMs(milliseconds); }

private:
    StillClock& clock_;
};

class NoEnvironment : public Environment {
public:
    std::optional<std::string> Get(const std::string&) override { return std::nullopt; }
};

struct FuzzPlatform {
    StillClock clock;
    NoKeys keyboard;
    ClockWaiter waiter{clock};
    NoEnvironment environment;
    TextScreen console;
    // The readers' files in memory: a run touches no disk.
    MemoryFiles files;
    // The sysop's notices of this run, kept instead of written to standard error.
    std::string notices;

    FuzzPlatform()
    {
        PlatformServices& p = Platform();
        p.clock = &clock;
        p.keyboard = &keyboard;
        p.waiter = &waiter;
        p.environment = &environment;
        p.console = &console;
        p.files = &files;
        SetSysopNoticeSink([this](const std::string& line) { notices += line; });
    }
};

FuzzPlatform& Fuzz()
{
    static FuzzPlatform platform;
    return platform;
}

void Put16(std::string& record, size_t offset, int value)
{
    record[offset] = char(value & 0xFF);
    record[offset + 1] = char((value >> 8) & 0xFF);
}

// The error report's three traces in this run: the line in CSWICK.ERR, the
// notice with the same number and text, and the text on the local screen
// at row 20, column 20. Whatever ended the run, a line added to CSWICK.ERR
// means a report was made, and a report that left out any of these is a fault.
void CheckErrorReport(FuzzPlatform& platform, int64_t logSizeBefore)
{
    const int64_t logSize = platform.files.Size("CSWICK.ERR");
    if (logSize <= logSizeBefore) return;
    const std::string line = platform.files.ReadAt("CSWICK.ERR", std::max<int64_t>(logSizeBefore, 0), size_t(logSize));
    const std::string lead = "Casewick: ERROR # ";
    if (line.compare(0, lead.size(), lead) != 0 || line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
        std::abort();
    const int number = std::atoi(line.c_str() + lead.size());
    const std::string text = ErrorText(int16_t(number));
    if (platform.notices.find("error " + std::to_string(number) + " (" + text + ")") == std::string::npos) std::abort();
    for (size_t i = 0; i < text.size(); ++i)
        if (platform.console.Cell(20, 20 + int(i)).ch != static_cast<unsigned char>(text[i])) std::abort();
}

// The reads and writes of one run, from a fresh session on the files given.
void DropFileRun(FuzzPlatform& platform, const std::string& dropPath, const std::vector<std::string>& configLines)
{
    session = SessionRecord{};
    session.productName = "Velvane";
    session.keyboardTimeout = 300;
    session.startupDone = 1;
    session.kitStartMinute = 600;
    session.dropFilePath = dropPath;
    session.config.open = true;
    session.config.lines = {dropPath, "Fuzz BBS", "Jane", "Sysop"};
    for (const std::string& line : configLines) session.config.lines.push_back(line);
    session.config.next = 4;

    const int64_t logBefore = platform.files.Size("CSWICK.ERR");
    try {
        ReadDropFile();
    } catch (const ProgramExit&) {
        CheckErrorReport(platform, logBefore);
        return;
    }
    CheckErrorReport(platform, logBefore);
    // A session of twelve minutes in which the sysop took five.
    session.timeAdjust = 5;
    session.minutesUsed = int16_t(session.minutesUsed + 12);
    int left = session.timeLimit - session.timeAdjust - 12;
    session.minutesLeft = int16_t(left < 1 ? 0 : left);
    const int64_t logBeforeWrite = platform.files.Size("CSWICK.ERR");
    try {
        WriteDropFile();
    } catch (const ProgramExit&) {
    }
    CheckErrorReport(platform, logBeforeWrite);
}

}  // namespace

void FuzzDropFileRun(const std::string& dropPath, const FuzzFiles& files, const std::vector<std::string>& configLines)
{
    FuzzPlatform& platform = Fuzz();
    platform.files.PutOnly(files);
    platform.clock.Reset();
    platform.notices.clear();
    SetSessionEndHook(nullptr);
    DropFileRun(platform, dropPath, configLines);
    // The run's session and the files it made go before the run ends: what
    // it allocated and did not free is then a leak of the code under test,
    // and libFuzzer's leak check (which runs an input again whenever the
    // heap grew in it) has nothing else to look into.
    session = SessionRecord{};
    ForgetHandedDropText();
    platform.files.PutOnly(files);
}

const std::string& FuzzPcboardSys()
{
    // Built once: every run of a target uses the same.
    static const std::string built = [] {
        std::string record(128, ' ');
        record.replace(0, 13, "-1 0-1 0 -1YN");
        record.replace(13, 10, "3840014400");
        Put16(record, 23, 1);
        record.replace(25, 4, "JOHN");
        Put16(record, 52, 590);
        record.replace(56, 5, "09:50");
        Put16(record, 63, 512);
        record.replace(84, 8, "JOHN DOE");
        Put16(record, 109, 60);
        record[111] = 2;
        record[125] = '1';
        return record;
    }();
    return built;
}

const std::string& FuzzPcboardDat()
{
    // Built once: every run of a target uses the same.
    static const std::string built = [] {
        std::string text;
        for (int line = 1; line <= 119; ++line)
            text += (line == 29 ? std::string("USERS") : line == 78 ? std::string("-1") : "LINE " + std::to_string(line)) + "\r\n";
        return text;
    }();
    return built;
}

const std::string& FuzzUserRecord()
{
    // Built once: every run of a target uses the same.
    static const std::string built = [] {
        std::string record(400, ' ');
        record.replace(25, 11, "SPRINGFIELD");
        record.replace(87, 6, "950317");
        record[107] = char(110);
        record[110] = char(23);
        record.replace(185, 6, "991231");
        return record;
    }();
    return built;
}

const std::string& FuzzDoorSys()
{
    // Built once: every run of a target uses the same.
    static const std::string built = [] {
        std::string text;
        const char* lines[] = {"COM1:", "38400", "8", "2", "38400", "Y", "N", "Y", "Y", "JOHN DOE", "SPRINGFIELD",
                               "555-1212", "555-3434", "SECRET", "110", "42", "01/02/95", "3600", "60", "GR", "23", "Y",
                               "1", "3", "12/31/99", "17", "Z", "5", "12", "200", "1024", "07/04/70", "C:\\BBS\\",
                               "C:\\GEN\\", "Jane Sysop", "JD", "02:30", "Y", "Y", "Y", "7", "0", "01/01/95", "09:50",
                               "18:22", "999", "1", "300", "2000", "Nice", "0", "12"};
        for (const char* line : lines) text += std::string(line) + "\r\n";
        return text;
    }();
    return built;
}
