// The telnet protocol on a socket line. The door is a guest of the BBS's
// negotiation: it takes commands, option requests and subnegotiations out of
// the input (however long, however split across reads), turns IAC IAC into
// one 255 and CR NUL or CR LF into one Enter, doubles a 255 it sends, and
// answers an option request once, sending nothing of its own. An IAC before
// a byte that is no telnet command (below 240) is two plain bytes: a peer
// that sends raw bytes loses no key to it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial/linux_serial.h"

// VELVANE_TELNET: on or off in any yes/no spelling, or (unset or any other
// value) telnet on a socket handle from the drop file and on a standard
// input that is a socket. Off also turns it off on a socket handle, for a
// BBS that speaks telnet itself and hands the door plain bytes; a serial
// line never speaks it.
enum class TelnetSetting { Auto, On, Off };
TelnetSetting TelnetSettingOf(const std::optional<std::string>& value);

// The input side, one byte at a time.
class TelnetDecoder {
public:
    // The caller's key this byte completes, or -1 when it is part of the
    // protocol. Answers to option requests are added to replies.
    int Feed(unsigned char byte, std::string& replies);
    // The second key of an IAC that was no command, once Feed has given the
    // IAC itself; -1 when there is none.
    int TakeHeldKey(std::string& replies);
    // Forget a sequence in progress and what was agreed (a new connection).
    void Reset();

private:
    enum class State : uint8_t { Data, Command, Option, Sub, SubCommand };
    // What the door last told the peer about an option: nothing yet, yes, no.
    enum class Said : uint8_t { Nothing, Yes, No };

    int Command(unsigned char byte);
    void Answer(unsigned char verb, unsigned char option, std::string& replies);

    State state_ = State::Data;
    unsigned char verb_ = 0;
    bool afterCr_ = false;
    int held_ = -1;
    std::array<Said, 256> ours_{};    // options on the door's side (DO / DONT)
    std::array<Said, 256> theirs_{};  // options on the caller's side (WILL / WONT)
};

// bytes with every 255 doubled, as telnet sends a data byte 255.
std::string TelnetEscaped(const std::string& bytes);

// The filter as a layer of the caller's line, on above. It speaks telnet on
// a socket handle or the standard input/output as setting says; else it
// passes everything on unchanged.
std::unique_ptr<PollableLine> MakeTelnetLayer(std::unique_ptr<PollableLine> below, TelnetSetting setting);
