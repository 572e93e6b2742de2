// Asks the caller's terminal whether it understands ANSI: a terminal that
// does answers the cursor-position request with a report holding a "[".
#include "kit/detect_ansi.h"

#include "kit/charset_probe.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"

namespace {

constexpr int kAttempts = 2;
// No more than the kit's receive buffer holds is looked at per attempt, so a
// line that never stops sending cannot keep the test going.
constexpr int kMostBytesRead = 2048;

bool AnswerHoldsBracket()
{
    for (int read = 0; read < kMostBytesRead && SerialInputReady() != 0; ++read)
        if (SerialReadByte() == '[') return true;
    return false;
}

}  // namespace

void DetectAnsi()
{
    if (session.localOnly == 1) {
        session.ansiMode = -1;
        return;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SerialPurgeInput();
        SerialWriteString("\x1b[6n");
        WaitSeconds(2);
        if (AnswerHoldsBracket()) {
            session.ansiMode = -1;
            SerialPurgeInput();
            ProbeCharset();
            return;
        }
    }
}
