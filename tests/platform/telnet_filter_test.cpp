#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/line/telnet_filter.h"
#include "support/line_below.h"

namespace {

// These are char because the tests build strings from brace lists, where a plain int 255 would be
// a narrowing error if char is signed.
const char kIac = char(255);
const char kSb = char(250);
const char kSe = char(240);
const char kWill = char(251), kWont = char(252), kDo = char(253), kDont = char(254);

// Appends byte by byte, so zeros inside a sequence are kept, which a C string literal would cut
// off.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

struct Filtered {
    // Not owned: the layer in line holds the object, so this pointer is good only as long as line
    // is.
    LineBelow* below = nullptr;
    std::unique_ptr<PollableLine> line;

    explicit Filtered(LineChannel channel = LineChannel::Socket, TelnetSetting setting = TelnetSetting::Auto)
    {
        auto b = std::make_unique<LineBelow>();
        // Taken before the move; the move hands over ownership but leaves the object at the same
        // address.
        below = b.get();
        line = MakeTelnetLayer(std::move(b), setting);
        int16_t word = 0;
        // The channel is passed at open, and together with the setting it decides whether bytes
        // are filtered at all.
        line->Open(5, word, 0, channel);
    }

    std::string Keys()
    {
        // ReadByte is called only after InputReady, because its -1 for no key would turn into a
        // 0xFF byte here.
        std::string keys;
        while (line->InputReady()) keys.push_back(char(line->ReadByte()));
        return keys;
    }
};

struct SequenceCase {
    const char* name;
    std::string sequence;
    std::string keys;  // what the caller typed within it
};

// Each entry pairs a sequence with the keys that must survive it. The option requests include
// option 255, which must be taken as the option number and not as the start of another command.
std::vector<SequenceCase> SequenceTable()
{
    std::vector<SequenceCase> table;
    // Every two-byte command: SE, NOP, data mark, break, IP, AO, AYT, EC, EL, GA.
    for (int command = 240; command <= 249; ++command)
        table.push_back({"command", Bytes({255, command}), ""});
    // Every three-byte option request, for options the door wants and does not.
    for (int verb = 251; verb <= 254; ++verb)
        for (int option : {0, 1, 3, 24, 31, 34, 39, 255})
            table.push_back({"option", Bytes({255, verb, option}), ""});
    // Width and height are two bytes each, high byte first: 0, 80 is 80 columns and 0, 25 is 25
    // rows.
    table.push_back({"NAWS 80x25", Bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}), ""});
    // A width of 255 is the bytes 0, 255, and the 255 is doubled so that it is not read as a
    // command.
    table.push_back({"NAWS with a doubled 255", Bytes({255, 250, 31, 0, 255, 255, 0, 25, 255, 240}), ""});
    table.push_back({"TERMINAL-TYPE IS", std::string{kIac, kSb, char(24), char(0)} + "XTERM-256COLOR" + std::string{kIac, kSe}, ""});
    table.push_back({"TERMINAL-TYPE SEND", Bytes({255, 250, 24, 1, 255, 240}), ""});
    // Another command, here 255 241, also ends the report; the layer must not swallow the keys
    // that follow while it waits for SE.
    table.push_back({"subnegotiation without SE", Bytes({255, 250, 31, 0, 80, 255, 241}), ""});
    table.push_back({"IAC IAC", Bytes({255, 255}), "\xFF"});
    // A peer that sends raw bytes: an IAC before no command is two keys.
    table.push_back({"IAC P", Bytes({255, 'P'}), "\xFFP"});
    table.push_back({"IAC NUL", Bytes({255, 0}), std::string("\xFF\0", 2)});
    // The 255 stands as a key, and the CR LF after it still counts as one Enter.
    table.push_back({"IAC CR LF", Bytes({255, 13, 10}), "\xFF\r"});
    // 239 is just below the lowest command, 240, so both bytes are keys.
    table.push_back({"IAC 239", Bytes({255, 239}), "\xFF\xEF"});
    table.push_back({"subnegotiation broken by a plain byte", Bytes({255, 250, 31, 0, 80, 255, 7}), ""});
    table.push_back({"CR NUL", Bytes({13, 0}), "\r"});
    table.push_back({"CR LF", Bytes({13, 10}), "\r"});
    table.push_back({"two Enters", Bytes({13, 0, 13, 10}), "\r\r"});
    return table;
}

}  // namespace

TEST(TelnetFilter, NoProtocolByteBecomesAKeyWhereverTheReadsSplit)
{
    for (const SequenceCase& c : SequenceTable()) {
        // The plain keys around the sequence show that it takes neither the key before it nor the
        // one after.
        const std::string stream = "P" + c.sequence + "b";
        const std::string expected = "P" + c.keys + "b";
        // Both ends are included, so the whole stream also arrives in one piece. The 9-byte window
        // report makes an 11-byte stream and 12 splits.
        for (size_t split = 0; split <= stream.size(); ++split) {
            Filtered t;
            t.below->Arrive(stream.substr(0, split));
            // Draining between the halves makes the layer work through the cut sequence before the
            // rest is there.
            std::string keys = t.Keys();
            t.below->Arrive(stream.substr(split));
            keys += t.Keys();
            EXPECT_EQ(keys, expected) << c.name << " split at " << split;
        }
    }
}

TEST(TelnetFilter, InputReadyOnlyWhenAKeySurvives)
{
    Filtered t;
    // A complete window-size report followed by a two-byte command: many bytes waiting below, but
    // no key among them.
    t.below->Arrive(Bytes({255, 250, 31, 0, 80, 0, 25, 255, 240, 255, 241}));
    EXPECT_FALSE(t.line->InputReady()) << "a window-size report is no key";
    EXPECT_EQ(t.line->ReadByte(), -1);
    t.below->Arrive("1");
    EXPECT_TRUE(t.line->InputReady());
    EXPECT_EQ(t.line->ReadByte(), '1');
}

TEST(TelnetFilter, AnswersEachRequestOnceAndNeverLoops)
{
    struct Case {
        const char* name;
        std::string request;
        std::string answer;
    } const cases[] = {
        {"echo is the door's", {kIac, kDo, char(1)}, {kIac, kWill, char(1)}},
        {"go-ahead suppressed", {kIac, kDo, char(3)}, {kIac, kWill, char(3)}},
        {"no terminal type", {kIac, kDo, char(24)}, {kIac, kWont, char(24)}},
        {"caller's window size not wanted", {kIac, kWill, char(31)}, {kIac, kDont, char(31)}},
        {"caller suppresses go-ahead", {kIac, kWill, char(3)}, {kIac, kDo, char(3)}},
        {"caller's linemode not wanted", {kIac, kWill, char(34)}, {kIac, kDont, char(34)}},
        {"a refusal needs no answer", {kIac, kWont, char(31)}, ""},
        {"nor a DONT of what is off", {kIac, kDont, char(24)}, ""},
    };
    for (const Case& c : cases) {
        Filtered t;
        // The same request three times must give one answer: after the first, the option is
        // already in the state asked for.
        t.below->Arrive(c.request + c.request + c.request);
        // Called for its effect: the layer takes in the requests, and answers them, as its input
        // is drained.
        t.Keys();
        EXPECT_EQ(t.below->sent, c.answer) << c.name;
    }

    // The peer takes back what the door agreed to: one acknowledgement, then quiet.
    Filtered t;
    // DO 1 is answered with WILL 1, the first DONT 1 with WONT 1, and the second DONT 1 with
    // nothing, as the option is already off.
    t.below->Arrive(std::string{kIac, kDo, char(1)} + std::string{kIac, kDont, char(1)} + std::string{kIac, kDont, char(1)});
    t.Keys();
    EXPECT_EQ(t.below->sent, (std::string{kIac, kWill, char(1), kIac, kWont, char(1)}));
    EXPECT_EQ(t.Keys(), "");
}

TEST(TelnetFilter, SendsNothingOfItsOwnAndDoublesA255)
{
    Filtered t;
    EXPECT_EQ(t.below->sent, "") << "no negotiation at open";
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_TRUE(t.line->Write("a\xFF" "b"));
    EXPECT_EQ(t.below->sent, "a\xFF\xFF" "b");
}

TEST(TelnetFilter, PurgeDropsKeysButFinishesASequenceCutInTwo)
{
    Filtered t;
    // The report breaks off after the first byte of its width. The purge drops x, y and z but must
    // keep the place in the report, or the 80 that arrives next would come out as a 'P'.
    t.below->Arrive("xyz" + Bytes({255, 250, 31, 0}));
    t.line->PurgeInput();
    EXPECT_FALSE(t.line->InputReady());
    t.below->Arrive(Bytes({80, 0, 25, 255, 240}) + "k");
    EXPECT_EQ(t.Keys(), "k") << "the rest of the report is not read as keys";
}

TEST(TelnetFilter, SocketLinesAndTheSettingTurnItOn)
{
    const std::string naws = Bytes({255, 250, 31, 0, 80, 0, 25, 255, 240});
    struct Case {
        LineChannel channel;
        TelnetSetting setting;
        bool telnet;
    } const cases[] = {
        {LineChannel::Socket, TelnetSetting::Auto, true},
        {LineChannel::Socket, TelnetSetting::On, true},
        {LineChannel::Socket, TelnetSetting::Off, false},  // a BBS that speaks telnet itself
        {LineChannel::Stdio, TelnetSetting::On, true},
        {LineChannel::Stdio, TelnetSetting::Off, false},
        {LineChannel::Stdio, TelnetSetting::Auto, false},  // the test's channel is no socket
        {LineChannel::Device, TelnetSetting::On, false},
        {LineChannel::SerialHandle, TelnetSetting::On, false},
    };
    for (const Case& c : cases) {
        Filtered t(c.channel, c.setting);
        t.below->Arrive(naws + "\xFF\xFF");
        EXPECT_EQ(t.Keys(), c.telnet ? "\xFF" : naws + "\xFF\xFF") << int(c.channel) << " " << int(c.setting);
    }
    EXPECT_EQ(TelnetSettingOf(std::nullopt), TelnetSetting::Auto);
    // Every yes/no spelling a sysop writes; anything else leaves it to the line.
    for (const char* on : {"ON", "on", "Yes", "true", "TRUE", "1"}) EXPECT_EQ(TelnetSettingOf(on), TelnetSetting::On) << on;
    for (const char* off : {"off", "Off", "NO", "false", "False", "0"})
        EXPECT_EQ(TelnetSettingOf(off), TelnetSetting::Off) << off;
    for (const char* other : {"maybe", "", "2", "o"}) EXPECT_EQ(TelnetSettingOf(other), TelnetSetting::Auto) << other;
}

TEST(TelnetFilter, StandardInputThatIsASocketSpeaksTelnet)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Auto on the Stdio channel depends on the descriptor: here it is a socket, so the filter must
    // switch on, unlike the Stdio case in the table above.
    auto line = MakeTelnetLayer(MakeStdioLine(sv[0], sv[0]), TelnetSetting::Auto);
    int16_t word = 0;
    line->Open(1, word, 0, LineChannel::Stdio);
    ASSERT_EQ(word, 0x1954);
    const std::string sent = Bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}) + "q";
    ASSERT_EQ(write(sv[1], sent.data(), sent.size()), ssize_t(sent.size()));
    std::string keys;
    // Up to 200 tries 5 ms apart, so a key that never comes fails the test after about a second
    // instead of hanging it.
    for (int i = 0; i < 200 && keys.empty(); ++i) {
        while (line->InputReady()) keys.push_back(char(line->ReadByte()));
        if (keys.empty()) usleep(5000);
    }
    EXPECT_EQ(keys, "q");
    line->Close();
    close(sv[0]);
    close(sv[1]);
}
