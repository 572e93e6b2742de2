// The serial-port kit: the one component through which every byte to and from
// the caller passes, with its carrier-loss event. It drives the SerialLine of
// Platform() (a serial device, the standard input/output the BBS handed over,
// or a test's fake line).
#pragma once

#include <cstdint>
#include <string>

// Port 0 opens nothing. fossil 1: the BBS's standard input/output, answering
// 0x1954 in inOut. Speed 0 keeps the line as the BBS set it.
void SerialOpen(int16_t port, int16_t& inOut, int16_t dataBits, int16_t parity,
                int32_t speed, int16_t flowControl, int16_t fossil);
// A descriptor the BBS left open for the door: a socket, or an open serial
// port used as direct mode uses its device. The port stays closed when the
// descriptor is not one of that kind (SerialPortOpen tells).
void SerialOpenHandle(int32_t handle, bool socket);
bool SerialPortOpen();
void SerialClose();
void SerialPurgeInput();
// Nonzero when a byte waits. Raises the carrier-loss event (and gives 0) when
// the carrier is gone.
int16_t SerialInputReady();
// The next byte 0-255, or 0 at once when none waits.
int16_t SerialReadByte();
// Nonzero when carrier detect is off; 0 when on or no port is open.
int16_t SerialNoCarrier();
// Sends the bytes. They are gathered and go out together at the next
// SerialFlush, which every read of the line, wait and pause makes first, so
// one screen update is one write; a failed write drops the rest and raises
// the event.
void SerialWriteString(const std::string& bytes);
// Writes what was gathered. A failed write (or the carrier gone after it)
// raises the event, which runs at the next event poll.
void SerialFlush();

// The carrier-loss event. The handler runs at the next event poll while the
// event is enabled; a raise while disabled waits for the next enable.
using CarrierLossHandler = void (*)();
void SerialSetCarrierHandler(CarrierLossHandler handler);
void SerialEnableCarrierEvent(bool enabled);
// Marks a loss seen elsewhere (hang-up, SIGHUP, SIGTERM). Only stores two
// flags, so a signal handler may call it. From then on writes are dropped
// until the port is opened again.
void SerialRaiseCarrierLoss();
// A statement boundary of the main flow: runs the handler when a loss is
// pending and the event is enabled; never while the handler itself runs.
void SerialPollCarrierEvent();
// Whether a handler was given (read by signal handlers: a stop signal with
// nobody to handle the loss ends the program at once).
bool SerialCarrierHandlerSet();
// Forget a pending loss and the handler (a new run in the same process).
void SerialResetKit();
