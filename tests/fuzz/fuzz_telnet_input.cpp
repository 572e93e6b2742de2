// What a telnet peer sends, arriving in reads of any size, through the
// telnet layer of a socket line. The keys that come out must be what a
// parser written straight from the protocol gives for the whole stream at
// once, and the door's answers only option replies, never more of them than
// option requests came in.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "support/line_below.h"
#include "platform/line/telnet_filter.h"

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

// The keys of the whole stream: IAC IAC is 255; IAC before a byte below SE
// (no command) is 255 and that byte; IAC SB runs to the first IAC that is
// not doubled (IAC and SE or any byte below it end it, any other command
// ends it and counts as that command); WILL, WONT, DO and DONT take one
// option byte; every other command is two bytes; the NUL or LF after a CR
// is dropped.
std::string Reference(const std::string& s, int& requests)
{
    std::string out;
    bool afterCr = false;
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        if (at(i) != kIac) {
            const unsigned char b = at(i++);
            if (afterCr && (b == 0 || b == 10)) {
                afterCr = false;
                continue;
            }
            afterCr = b == 13;
            out += char(b);
            continue;
        }
        if (i + 1 >= s.size()) break;
        const unsigned char command = at(i + 1);
        if (command == kIac) {
            out += char(kIac);
            afterCr = false;
            i += 2;
        } else if (command == kSb) {
            size_t k = i + 2;
            while (k + 1 < s.size() && !(at(k) == kIac && at(k + 1) != kIac)) k += at(k) == kIac ? 2 : 1;
            if (k + 1 >= s.size()) break;  // still inside at the end
            i = at(k + 1) <= kSe ? k + 2 : k;
        } else if (command < kSe) {
            out += char(kIac);
            afterCr = false;
            ++i;  // the byte after it is read as data
        } else if (command >= kWill && command <= kDont) {
            if (i + 2 >= s.size()) break;
            ++requests;
            i += 3;
        } else {
            i += 2;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte sets the sizes of the reads, the rest is the peer's stream.
    const unsigned seed = data[0];
    const std::string stream = FuzzBytes(data + 1, size - 1);

    auto below = std::make_unique<LineBelow>();
    LineBelow* socket = below.get();
    std::unique_ptr<PollableLine> line = MakeTelnetLayer(std::move(below), TelnetSetting::Auto);
    int16_t unused = 0;
    line->Open(4, unused, 0, LineChannel::Socket);
    std::string keys;
    size_t at = 0;
    for (unsigned step = 0; at < stream.size(); ++step) {
        const size_t piece = 1 + ((seed >> (step % 8)) & 7);
        socket->Arrive(std::string_view(stream).substr(at, piece));
        at += std::min(piece, stream.size() - at);
        while (line->InputReady()) keys += char(line->ReadByte());
    }
    int requests = 0;
    if (keys != Reference(stream, requests)) std::abort();
    // Only IAC verb option triples, at most one per request.
    const std::string& sent = socket->sent;
    if (sent.size() % 3 != 0 || int(sent.size() / 3) > requests) std::abort();
    for (size_t k = 0; k < sent.size(); k += 3) {
        const auto verb = static_cast<unsigned char>(sent[k + 1]);
        if (static_cast<unsigned char>(sent[k]) != kIac || verb < kWill || verb > kDont) std::abort();
    }
    return 0;
}
