#include "platform/line/telnet_filter.h"

#include <sys/stat.h>

#include "platform/line/line_layer.h"
#include "platform/system/yes_no.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

constexpr unsigned char kBinary = 0;
constexpr unsigned char kEcho = 1;
constexpr unsigned char kSuppressGoAhead = 3;

// The door echoes the caller's keys itself and sends characters, not lines,
// both ways, in eight bits: the modes a BBS sets up before a door runs.
bool DoorWants(unsigned char option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
bool DoorWantsOfCaller(unsigned char option) { return option == kSuppressGoAhead || option == kBinary; }

// Bytes taken from below in one test for a key, so that a flood of protocol
// cannot hold the door; the rest is looked at by the next test.
constexpr int kMostPerTest = 65536;

bool IsSocket(int fd)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

class TelnetLayer : public LineLayer {
public:
    TelnetLayer(std::unique_ptr<PollableLine> below, TelnetSetting setting)
        : LineLayer(std::move(below)), setting_(setting)
    {
    }

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        LineLayer::Open(port, inOut, flowControl, channel);
        // The idle re-open finds the same connection: what was agreed, and a
        // sequence half read, still hold.
        if (channel != channel_ || port != port_) {
            decoder_.Reset();
            key_ = -1;
        }
        channel_ = channel;
        port_ = port;
        switch (channel) {
        case LineChannel::Socket: on_ = setting_ != TelnetSetting::Off; break;
        case LineChannel::Stdio:
            on_ = setting_ == TelnetSetting::On || (setting_ == TelnetSetting::Auto && IsSocket(Below().InputFd()));
            break;
        case LineChannel::Device:
        case LineChannel::SerialHandle: on_ = false; break;
        }
    }

    bool InputReady() override { return on_ ? Pull() : Below().InputReady(); }

    int ReadByte() override
    {
        if (!on_) return Below().ReadByte();
        if (!Pull()) return -1;
        const int key = key_;
        key_ = -1;
        return key;
    }

    void PurgeInput() override
    {
        if (!on_) {
            Below().PurgeInput();
            return;
        }
        // Through the decoder, so that a sequence cut in two is never read
        // as keys; what the caller typed is dropped.
        key_ = -1;
        TelnetDecoder& decoder = decoder_;
        std::string& replies = replies_;
        PollableLine& below = Below();
        decoder.TakeHeldKey(replies);
        for (int i = 0; i < kMostPerTest; ++i) {
            const int byte = below.ReadByte();
            if (byte < 0) break;
            decoder.Feed(uint8_t(byte), replies);
            decoder.TakeHeldKey(replies);
        }
        SendReplies();
    }

    bool Write(const std::string& bytes) override { return Below().Write(on_ ? TelnetEscaped(bytes) : bytes); }

    bool MoreWaiting() override { return (on_ && stoppedShort_) || Below().MoreWaiting(); }

private:
    // True once a key is there; reads from below until one survives.
    bool Pull()
    {
        if (key_ >= 0) {
            stoppedShort_ = false;
            return true;
        }
        // Byte by byte from below until a key survives: ReadByte says -1
        // when none waits, so each byte costs one call down.
        TelnetDecoder& decoder = decoder_;
        std::string& replies = replies_;
        PollableLine& below = Below();
        int key = decoder.TakeHeldKey(replies);
        int i = 0;
        for (; key < 0 && i < kMostPerTest; ++i) {
            const int byte = below.ReadByte();
            if (byte < 0) break;
            key = decoder.Feed(uint8_t(byte), replies);
        }
        key_ = key;
        stoppedShort_ = key < 0 && i == kMostPerTest;
        if (!replies.empty()) SendReplies();
        return key >= 0;
    }

    void SendReplies()
    {
        if (replies_.empty()) return;
        Below().Write(replies_);
        replies_.clear();
    }

    TelnetSetting setting_;
    TelnetDecoder decoder_;
    bool on_ = false;
    int key_ = -1;
    bool stoppedShort_ = false;  // the last pull left bytes below unread
    LineChannel channel_ = LineChannel::Device;
    int port_ = -1;
    std::string replies_;
};

}  // namespace

TelnetSetting TelnetSettingOf(const std::optional<std::string>& value)
{
    const std::optional<bool> on = value ? YesNoOf(*value) : std::nullopt;
    if (!on) return TelnetSetting::Auto;
    return *on ? TelnetSetting::On : TelnetSetting::Off;
}

int TelnetDecoder::Feed(unsigned char byte, std::string& replies)
{
    switch (state_) {
    case State::Data:
        if (byte == kIac) {
            state_ = State::Command;
            return -1;
        }
        // The NUL or LF after a CR is part of the Enter.
        if (afterCr_ && (byte == 0 || byte == kLf)) {
            afterCr_ = false;
            return -1;
        }
        afterCr_ = byte == kCr;
        return byte;
    case State::Command:
        return Command(byte);
    case State::Option:
        state_ = State::Data;
        Answer(verb_, byte, replies);
        return -1;
    case State::Sub:
        if (byte == kIac) state_ = State::SubCommand;
        return -1;
    case State::SubCommand:
        if (byte == kIac) {  // a 255 within the subnegotiation's data
            state_ = State::Sub;
            return -1;
        }
        // SE ends it; any other byte ends it too (a command counts as itself),
        // so a peer that never sends SE cannot swallow the rest of the call.
        // Nothing of a broken subnegotiation becomes a key.
        if (byte <= kSe) {
            state_ = State::Data;
            return -1;
        }
        return Command(byte);
    }
    return -1;
}

int TelnetDecoder::Command(unsigned char byte)
{
    state_ = State::Data;
    if (byte == kIac) {
        afterCr_ = false;
        return kIac;
    }
    if (byte < kSe) {
        // No command: the IAC was a plain byte, and so is this one.
        afterCr_ = false;
        held_ = byte;
        return kIac;
    }
    if (byte == kSb) {
        state_ = State::Sub;
    } else if (byte >= kWill) {
        verb_ = byte;
        state_ = State::Option;
    }
    // Every other command (NOP, GA, AYT, a stray SE, ...) means nothing to a game.
    return -1;
}

void TelnetDecoder::Answer(unsigned char verb, unsigned char option, std::string& replies)
{
    // A reply goes out only when it changes what the door last said, so two
    // sides that both answer can never keep each other going.
    auto say = [&](Said& said, Said now, unsigned char yes, unsigned char no) {
        if (said == now) return;
        said = now;
        replies += char(kIac);
        replies += char(now == Said::Yes ? yes : no);
        replies += char(option);
    };
    // A DONT or WONT is acknowledged only when it turns off what the door
    // had agreed to; otherwise the peer is in that mode already.
    auto noted = [](Said& said) {
        if (said != Said::Yes) said = Said::No;
        return said == Said::Yes;
    };
    switch (verb) {
    case kDo: say(ours_[option], DoorWants(option) ? Said::Yes : Said::No, kWill, kWont); break;
    case kDont:
        if (noted(ours_[option])) say(ours_[option], Said::No, kWill, kWont);
        break;
    case kWill: say(theirs_[option], DoorWantsOfCaller(option) ? Said::Yes : Said::No, kDo, kDont); break;
    case kWont:
        if (noted(theirs_[option])) say(theirs_[option], Said::No, kDo, kDont);
        break;
    }
}

int TelnetDecoder::TakeHeldKey(std::string& replies)
{
    if (held_ < 0) return -1;
    const unsigned char byte = (unsigned char)held_;
    held_ = -1;
    return Feed(byte, replies);
}

void TelnetDecoder::Reset() { *this = TelnetDecoder{}; }

std::string TelnetEscaped(const std::string& bytes)
{
    if (bytes.find(char(kIac)) == std::string::npos) return bytes;
    std::string out;
    out.reserve(bytes.size() + 8);
    for (char c : bytes) {
        out += c;
        if (static_cast<unsigned char>(c) == kIac) out += c;
    }
    return out;
}

std::unique_ptr<PollableLine> MakeTelnetLayer(std::unique_ptr<PollableLine> below, TelnetSetting setting)
{
    return std::make_unique<TelnetLayer>(std::move(below), setting);
}
