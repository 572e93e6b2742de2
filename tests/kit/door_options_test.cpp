// The door's options among its words: taken out of the command line the kit
// reads, each once, every setting as an option.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/door_options.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Taken {
    bool ok = false;
    std::vector<std::string> rest;
    std::string dropFile;
    Settings settings;
    std::string problem;
};

Taken Take(std::vector<std::string> words)
{
    Taken taken;
    taken.ok = TakeDoorOptions(words, taken.problem);
    taken.rest = words;
    taken.dropFile = DropFileArgument();
    taken.settings = SettingOptions();
    std::vector<std::string> none;
    std::string ignored;
    TakeDoorOptions(none, ignored);  // nothing left over for the next test
    return taken;
}

}  // namespace

TEST(DoorOptions, SettingsAndTheDropFileAreTakenOutWhereverTheyStand)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> rest;
        std::string dropFile;
        Settings settings;
    };
    const Case cases[] = {
        {{"DOOR32.CFG", "--charset", "auto"}, {"DOOR32.CFG"}, "", {{"VELVANE_CHARSET", "auto"}}},
        {{"DOOR.CFG", "/FD", "--stderr", "off"}, {"DOOR.CFG", "/FD"}, "", {{"VELVANE_STDERR", "off"}}},
        {{"DOOR.CFG", "--telnet=OFF", "-d", "/bbs/n1/DOOR.SYS", "/FD", "--console=none"},
         {"DOOR.CFG", "/FD"},
         "/bbs/n1/DOOR.SYS",
         {{"VELVANE_TELNET", "OFF"}, {"VELVANE_CONSOLE", "none"}}},
        {{"DOOR.CFG", "--dropfile=n2/door.sys", "--race-turn-ms", "0", "--share-dir", "/srv/screens"},
         {"DOOR.CFG"},
         "n2/door.sys",
         {{"VELVANE_RACE_TURN_MS", "0"}, {"VELVANE_SHARE_DIR", "/srv/screens"}}},
        // A port's device for each port; a value may hold '=' of its own.
        {{"DOOR.CFG", "--com1", "/dev/ttyUSB0", "--com12=/dev/serial/by-id/a=b"},
         {"DOOR.CFG"},
         "",
         {{"VELVANE_COM1", "/dev/ttyUSB0"}, {"VELVANE_COM12", "/dev/serial/by-id/a=b"}}},
        {{"LOCAL", "--stderr", "no"}, {"LOCAL"}, "", {{"VELVANE_STDERR", "no"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const Taken taken = Take(c.words);
        ASSERT_TRUE(taken.ok) << taken.problem;
        EXPECT_EQ(taken.rest, c.rest);
        EXPECT_EQ(taken.dropFile, c.dropFile);
        EXPECT_EQ(taken.settings, c.settings);
    }
}

TEST(DoorOptions, AnOptionTwiceOrWithoutItsValueOrUnknownIsRefusedWithTheReason)
{
    struct Case {
        std::vector<std::string> words;
        std::string problem;
    };
    const Case cases[] = {
        {{"DOOR.CFG", "-d", "n1/DOOR.SYS", "-d", "n2/DOOR.SYS", "/FD"},
         "-d: given twice (-d n1/DOOR.SYS, then -d n2/DOOR.SYS); each option is taken once"},
        {{"DOOR.CFG", "--dropfile=n1/DOOR.SYS", "-d", "n2/DOOR.SYS"},
         "-d: given twice (--dropfile=n1/DOOR.SYS, then -d n2/DOOR.SYS); each option is taken once"},
        {{"DOOR.CFG", "--charset", "auto", "--charset=utf-8"},
         "--charset: given twice (--charset auto, then --charset=utf-8); each option is taken once"},
        {{"DOOR.CFG", "--com2", "/dev/ttyS1", "--com2", "/dev/ttyS2"},
         "--com2: given twice (--com2 /dev/ttyS1, then --com2 /dev/ttyS2); each option is taken once"},
        {{"DOOR.CFG", "/FD", "--stderr"}, "--stderr: needs its value (on|off)"},
        {{"DOOR.CFG", "--console=", "/FD"}, "--console: needs its value (PATH|none)"},
        {{"DOOR.CFG", "-d", ""}, "-d: needs its PATH"},
        {{"DOOR.CFG", "--com", "/dev/ttyS0"},
         "--com: not an option of the door (its switches are written /FD, /n, %IRQ% and LOCAL)"},
        {{"DOOR.CFG", "--com01", "/dev/ttyS0"},
         "--com01: not an option of the door (its switches are written /FD, /n, %IRQ% and LOCAL)"},
        {{"DOOR.CFG", "-d=n1/DOOR.SYS"},
         "-d=n1/DOOR.SYS: not an option of the door (its switches are written /FD, /n, %IRQ% and LOCAL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const Taken taken = Take(c.words);
        EXPECT_FALSE(taken.ok);
        EXPECT_EQ(taken.problem, c.problem);
    }
}

TEST(DoorOptions, ANoticeNamesASettingAsTheCommandLineGaveIt)
{
    std::vector<std::string> words = {"DOOR.CFG", "--telnet=off", "/FD"};
    std::string problem;
    ASSERT_TRUE(TakeDoorOptions(words, problem));
    EXPECT_EQ(SettingAsNamed("VELVANE_TELNET"), "--telnet");
    EXPECT_EQ(SettingAsNamed("VELVANE_STDERR"), "VELVANE_STDERR");
    words.clear();
    ASSERT_TRUE(TakeDoorOptions(words, problem));
    EXPECT_EQ(SettingAsNamed("VELVANE_TELNET"), "VELVANE_TELNET");
}
