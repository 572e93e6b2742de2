#include "kit/charset_probe.h"

#include <string>

#include "kit/cursor_report.h"
#include "kit/door_options.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "platform/line/charset_line.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

// As long as one attempt of the ANSI test; an answer ends the wait at once.
constexpr long kMostWaitMs = 2000;

// U+00E4 (a with diaeresis): narrow on every terminal, also one that draws
// characters of ambiguous width wide, and neither of its bytes is a control
// code to an 8-bit terminal. A CP437 terminal shows it as two characters.
constexpr const char* kProbeCharacter = "\xC3\xA4";

}  // namespace

void ProbeCharset()
{
    LineCharset* charset = Platform().charset;
    if (charset == nullptr || !charset->AskTerminal() || session.localOnly != 0) return;

    SerialWriteString(std::string("\x1b[s\x1b[1;1H") + kProbeCharacter + "\x1b[6n");
    const CursorReport at = AwaitCursorReport(kMostWaitMs);
    const int advance = at.complete && at.row == 1 ? at.column - 1 : 0;
    charset->Use(advance == 1 ? Charset::Utf8 : Charset::Cp437);
    SerialWriteString("\x1b[1;1H" + std::string(advance == 1 ? 1 : 2, ' ') + "\x1b[u");
}

void CheckCharsetSetting()
{
    const std::optional<std::string> value = Platform().environment->Get("VELVANE_CHARSET");
    if (value && !value->empty() && !KnownCharsetSetting(*value))
        SysopNotice(SettingAsNamed("VELVANE_CHARSET"), "\"" + *value + "\" names no character set; expected cp437, utf-8 or auto; cp437 is used");
}
