// Asks the caller's terminal whether it understands ANSI: a terminal that
// does answers the cursor-position request with a report holding a "[".
#include "kit/detect_ansi.h"

#include "kit/charset_probe.h"
#include "kit/cursor_report.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"

namespace {

constexpr int kAttempts = 2;
constexpr int16_t kWaitSeconds = 2;

}  // namespace

void DetectAnsi()
{
    if (session.localOnly == 1) {
        session.ansiMode = -1;
        return;
    }
    CheckCharsetSetting();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SerialPurgeInput();
        SerialWriteString("\x1b[6n");
        // A whole report ends the wait at once; anything else with a "[" in
        // it (a terminal echoing the request) counts once the time is up.
        const CursorReport answer = AwaitCursorReport(PauseMilliseconds(kWaitSeconds));
        if (answer.sawBracket) {
            session.ansiMode = -1;
            SerialPurgeInput();
            ProbeCharset();
            return;
        }
        if (SerialNoCarrier() != 0) return;
    }
}
