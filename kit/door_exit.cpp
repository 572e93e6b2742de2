// The orderly way out of the door: the farewell, the drop file handed back to
// the BBS, the port closed and exit code 0.
#include "kit/door_exit.h"

#include <cctype>

#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/door_startup.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "platform/system/end_signals.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/serial/serial.h"
#include "platform/services.h"
#include "platform/system/command_line.h"

namespace {

// Strips blanks at both ends, but not tabs; a text of blanks alone gives an empty string. Once
// first is found, the search from the end must succeed too.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The blanks that centre a farewell line on a terminal without positioning:
// half the free columns, a half rounded to the even number.
std::string CentringBlanks(const std::string& measure)
{
    // Capped at 78 so that free stays at 2 or more and the pad at 1 or more. For 45 characters
    // free is 35, and 17.5 becomes 18; for 47 it is 33, and 16.5 becomes 16.
    const int length = int(measure.size() > 78 ? 78 : measure.size());
    const int free = 80 - length;
    int pad = free / 2;
    if (free % 2 != 0 && pad % 2 != 0) ++pad;
    return std::string(size_t(pad), ' ');
}

// With ANSI, ShowText centres each line through its centre argument; otherwise blanks go in front.
// Their number is taken from a copy of the text without the ^ or | marks, which would otherwise
// count towards the width.
void ShowFarewell()
{
    const std::string bbs = Trimmed(session.bbsName);
    const bool ansi = session.ansiMode == -1;

    NewLine(1);
    const std::string thanks = "Thank you for using ^" + session.productName + "^";
    if (ansi)
        ShowText(thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
    else
        ShowText(CentringBlanks("Thank YOU FOR USING " + session.productName) + thanks, 14, 0, 0,
                 0, 0, 0, 1, 0, 0, 1);
    NewLine(1);
    const std::string reloads = "Please wait while |" + bbs + "| reloads.";
    if (ansi)
        ShowText(reloads, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
    else
        ShowText(CentringBlanks("PLEASE WAIT WHILE " + bbs + " RELOADS.") + reloads, 11, 0, 0, 0,
                 0, 0, 0, 0, 0, 1);
    // The line before it asked for no newline; this blank ends it and makes 15 on 0 the last
    // colours asked for.
    ShowText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

// Without a drop-file kind there is nothing to hand back; the sysop is told.
void ShowSystemFileError()
{
    SysopNotice("drop file", "none was read, so none is written back");
    TextScreen* screen = Platform().console;
    if (screen == nullptr) return;
    screen->Bell();
    screen->SetWindow(1, screen->Rows());
    screen->SetAttribute(0x07);
    screen->ClearWindow();
    LargeBanner("ERROR!", "#", 8, 20, 207);
    screen->SetCursor(20, 20);
    screen->Write("Error writing System File!!");
    // Refreshed before the wait, so that the message is on view while the four seconds run.
    if (Platform().view != nullptr) Platform().view->Refresh();
    WaitSecondsForSysop(4);
}

}  // namespace

void DoorExit(const std::string& farewell)
{
    HoldEndSignals();
    UnderErrorHandler([&] {
        CloseConfigFile();
        if (CommandLineHasWord(session.commandLine, "LOCAL")) {
            if (TextScreen* screen = Platform().console) screen->Write("\r\nReturning you to DOS\r\n");
        } else {
            if (farewell.size() == 1 && std::toupper(static_cast<unsigned char>(farewell[0])) == 'Y')
                ShowFarewell();
            if (DropFileKindRead() != nullptr)
                WriteDropFile();
            else
                ShowSystemFileError();
        }
        if (session.localOnly == 0) SerialClose();
        CloseConfigFile();
        if (Platform().view != nullptr) Platform().view->Refresh();
    });
    FinishSession(SessionEnd::Quit);
    throw ProgramExit{0};
}
