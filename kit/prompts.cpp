// The pause prompts on the caller's bottom row, and the display of text
// files and prepared screen files.
#include "kit/prompts.h"

#include <string_view>
#include <vector>

#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr int16_t kPromptRow = 23;
constexpr size_t kLinesPerPage = 21;
constexpr size_t kBlockSize = 256;
// The DOS end-of-file mark; a drawing tool's SAUCE record follows it.
constexpr char kEndOfFile = 26;

std::string Trimmed(const std::string& path)
{
    size_t first = path.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    size_t last = path.find_last_not_of(' ');
    return path.substr(first, last - first + 1);
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return text;
}

void ShowFileNotFound()
{
    NewLine(1);
    ShowText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    WaitSeconds(2);
}

// What HandOverScreenFile gave, for the next show alone.
struct HandedOver {
    std::string path;
    std::string bytes;
};
std::optional<HandedOver> handedOver;

// The file's bytes up to its end-of-file mark, read in one open (or as handed
// over); nullopt when it cannot be opened for reading (as FileExists would find it).
std::optional<std::string> ReadScreenFile(const std::string& path)
{
    std::optional<HandedOver> handed;
    handed.swap(handedOver);
    std::optional<std::string> bytes;
    if (handed && handed->path == path)
        bytes = std::move(handed->bytes);
    else if (!path.empty())
        bytes = Platform().files->ReadAll(path);
    if (!bytes) return std::nullopt;
    size_t end = bytes->find(kEndOfFile);
    if (end != std::string::npos) bytes->resize(end);
    return bytes;
}

// Lines as a text file is read: CR LF, a bare CR or a bare LF ends a line,
// and a last line without a line end still counts.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A line that moves the cursor (or saves it) marks a screen drawn for an
// ANSI terminal, which must reach it without line ends of ours.
bool IsAnsiScreen(const std::vector<std::string>& lines)
{
    static constexpr std::string_view kMoves[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[S"};
    for (const std::string& line : lines) {
        std::string upper = Upper(line);
        for (std::string_view move : kMoves)
            if (upper.find(move) != std::string::npos) return true;
    }
    return false;
}

// Gives the local text window back to rows 1-23 however the sending ends.
struct FullWindow {
    FullWindow() { Platform().console->SetWindow(1, 25); }
    ~FullWindow() { Platform().console->SetWindow(1, 23); }
    FullWindow(const FullWindow&) = delete;
    FullWindow& operator=(const FullWindow&) = delete;
};

// Both prompts: shown on the bottom row, answered through GetInput, and with
// ANSI erased again so that output goes on where it stood.
void Pause(const std::string& ansiText, const std::string& plainText, int16_t plainNewline,
           int16_t maxLength, int16_t echoFg, int16_t autoEnter)
{
    int16_t row = session.cursorRow;
    int16_t col = session.cursorCol;
    if (session.ansiMode == -1) {
        CLREOL(kPromptRow, 1, 0);
        ShowText(ansiText, 12, 0, 0, 0, kPromptRow, 1, 0, 1, 0, 1);
    } else {
        if (session.cursorRow < kPromptRow) NewLine(1);
        ShowText(plainText, 15, 0, 0, 0, 0, 0, plainNewline, 0, 0, 0);
    }
    session.skipNewline = 1;
    GetInput(maxLength, 0, echoFg, 0, autoEnter, "", 11, 0, 0, 0, 0);
    if (session.ansiMode == -1) {
        CLREOL(kPromptRow, 1, 0);
        session.cursorRow = row;
        session.cursorCol = col;
    }
}

}  // namespace

void PausePrompt()
{
    if (session.cursorRow == kPromptRow) NewLine(1);
    Pause(" Press (%}ENTER}) to Continue ", std::string(27, ' ') + " Press (ENTER) to Continue ", 0,
          80, 0, 0);
}

void PauseOrExit()
{
    if (session.cursorRow == kPromptRow) NewLine(1);
    else CLREOL(kPromptRow, 1, 0);
    Pause(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
          std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", 1, 1, 10, 1);
}

void ShowFile(const std::string& path, int16_t pauseAtEnd)
{
    UnderErrorHandler([&] {
        const std::optional<std::string> text = ReadScreenFile(Trimmed(path));
        if (!text) {
            ShowFileNotFound();
            return;
        }
        ClearScreen(0);
        std::vector<std::string> lines = SplitLines(*text);
        TextScreen& console = *Platform().console;

        if (IsAnsiScreen(lines)) {
            std::string joined;
            for (const std::string& line : lines) joined += line;
            if (session.localDisplay == -1) console.Write(joined + "\r\n");
            if (session.localOnly == 0) SerialWriteString(joined + '\0');
            session.cursorRow = int16_t(lines.size());
        } else {
            size_t shown = 0;
            for (const std::string& line : lines) {
                if (session.localDisplay == -1) {
                    console.SetAttribute(0x0F);
                    console.Write(line + "\r\n");
                }
                if (session.localOnly == 0) SerialWriteString(line + '\0' + "\r\n");
                ++session.cursorRow;
                session.cursorCol = 1;
                if (++shown % kLinesPerPage == 0) {
                    PauseOrExit();
                    if (Upper(session.lastInput) == "E") break;
                    ClearScreen(0);
                }
            }
        }
        if (pauseAtEnd == 1) PausePrompt();
    });
}

void SendFile(const std::string& path, int16_t pauseAtEnd)
{
    UnderErrorHandler([&] {
        const std::optional<std::string> text = ReadScreenFile(Trimmed(path));
        if (!text) {
            ShowFileNotFound();
            return;
        }
        {
            FullWindow window;
            const std::string& bytes = *text;
            for (size_t at = 0; at < bytes.size(); at += kBlockSize) {
                std::string block = bytes.substr(at, kBlockSize);
                if (session.localDisplay == -1) Platform().console->Write(block);
                if (session.localOnly == 0) SerialWriteString(block);
            }
        }
        if (pauseAtEnd == 1) PausePrompt();
    });
}

void HandOverScreenFile(const std::string& path, std::string bytes) { handedOver = HandedOver{path, std::move(bytes)}; }
