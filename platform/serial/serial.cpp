#include "platform/serial/serial.h"

#include <csignal>

#include "platform/services.h"

namespace {

// The kit's whole state. The two loss flags are sig_atomic_t because a signal
// handler raises the event: a raise only stores to them.
struct SerialKit {
    bool portOpen = false;
    CarrierLossHandler handler = nullptr;
    bool eventEnabled = false;
    bool inHandler = false;
    volatile std::sig_atomic_t lossPending = 0;
    // Once the caller is gone nothing more is sent, so output made while the
    // loss is handled cannot fail again and raise the event once more.
    volatile std::sig_atomic_t lineLost = 0;
    volatile std::sig_atomic_t handlerSet = 0;
    // Output not yet written to the line.
    std::string gathered;
};

// Past this much a screen update is written in more than one go, so that a
// huge file sent to the caller does not have to fit in memory whole.
constexpr size_t kMostGathered = 16384;

SerialKit kit;

SerialLine* Line() { return kit.portOpen ? Platform().serial : nullptr; }

// Runs the handler once per loss even when it returns (before start-up it
// only marks the session local) or leaves by an exception (the program ends).
struct HandlerRun {
    HandlerRun() { kit.inHandler = true; }
    ~HandlerRun() { kit.inHandler = false; }
};

}  // namespace

void SerialOpen(int16_t port, int16_t& inOut, int16_t dataBits, int16_t parity, int32_t speed,
                int16_t flowControl, int16_t fossil)
{
    if (kit.portOpen) SerialClose();
    SerialLine* line = Platform().serial;
    if (port == 0 || line == nullptr) return;
    // The door always opens with speed 0: the line keeps the format the BBS
    // set, so data bits, parity and speed are not applied here.
    line->Open(port, inOut, flowControl, fossil == 1 ? LineChannel::Stdio : LineChannel::Device);
    kit.portOpen = line->IsOpen();
    if (kit.portOpen) kit.lineLost = 0;
    kit.gathered.clear();
}

void SerialOpenHandle(int32_t handle, bool socket)
{
    if (kit.portOpen) SerialClose();
    SerialLine* line = Platform().serial;
    if (line == nullptr || handle < 0) return;
    int16_t unused = 0;
    line->Open(int(handle), unused, 3, socket ? LineChannel::Socket : LineChannel::SerialHandle);
    kit.portOpen = line->IsOpen();
    if (kit.portOpen) kit.lineLost = 0;
    kit.gathered.clear();
}

bool SerialPortOpen() { return kit.portOpen; }

void SerialClose()
{
    SerialFlush();
    if (SerialLine* line = Line()) line->Close();
    kit.portOpen = false;
}

void SerialPurgeInput()
{
    // What was typed before the output gathered so far goes; the output then
    // leaves, so that an answer to it is never purged with the keys ahead.
    if (SerialLine* line = Line()) line->PurgeInput();
    SerialFlush();
}

int16_t SerialInputReady()
{
    SerialLine* line = Line();
    if (line == nullptr) return 0;
    SerialFlush();
    bool ready = false;
    if (line->NoCarrier())
        SerialRaiseCarrierLoss();
    else
        ready = line->InputReady();
    SerialPollCarrierEvent();
    return ready ? 1 : 0;
}

int16_t SerialReadByte()
{
    SerialLine* line = Line();
    if (line == nullptr) return 0;
    SerialFlush();
    const int byte = line->ReadByte();
    return byte < 0 ? 0 : int16_t(byte & 0xFF);
}

int16_t SerialNoCarrier()
{
    SerialLine* line = Line();
    return (line != nullptr && line->NoCarrier()) ? 1 : 0;
}

void SerialWriteString(const std::string& bytes)
{
    SerialLine* line = Line();
    if (line == nullptr) return;
    // A loss raised from outside (a stop signal) leaves the line up: the
    // bytes are dropped and the event runs here, so a stretch of output with
    // no input in it (a race) does not keep the program going.
    if (!kit.lineLost) {
        kit.gathered += bytes;
        if (kit.gathered.size() >= kMostGathered) SerialFlush();
    }
    SerialPollCarrierEvent();
}

void SerialFlush()
{
    if (kit.gathered.empty()) return;
    std::string bytes;
    bytes.swap(kit.gathered);
    SerialLine* line = Line();
    if (line == nullptr || kit.lineLost) return;
    if (!line->Write(bytes) || line->NoCarrier()) SerialRaiseCarrierLoss();
}

void SerialSetCarrierHandler(CarrierLossHandler handler)
{
    kit.handler = handler;
    kit.handlerSet = handler != nullptr;
}

bool SerialCarrierHandlerSet() { return kit.handlerSet != 0; }

void SerialEnableCarrierEvent(bool enabled) { kit.eventEnabled = enabled; }

void SerialRaiseCarrierLoss()
{
    kit.lineLost = 1;
    kit.lossPending = 1;
}

void SerialPollCarrierEvent()
{
    if (!kit.lossPending || !kit.eventEnabled || kit.handler == nullptr || kit.inHandler) return;
    kit.lossPending = 0;
    HandlerRun run;
    kit.handler();
}

void SerialResetKit()
{
    kit.portOpen = false;
    kit.handler = nullptr;
    kit.handlerSet = 0;
    kit.eventEnabled = false;
    kit.inHandler = false;
    kit.lossPending = 0;
    kit.lineLost = 0;
    kit.gathered.clear();
}
