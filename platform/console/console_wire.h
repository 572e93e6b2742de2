// What passes on a node's console socket between the door and a sysop's
// `velvane --watch` or `--who`. Every message is a type byte, a 16-bit
// length (high byte first) and that many bytes.
//
// From the sysop's side, first of all one of:
//   'W'  watch: the door sends the screen, then what changes on it
//   '?'  ask: the door answers with 'S' and hangs up
// then, from a watcher only:
//   'K'  a key of the local keyboard, as its PC key text
//   'R'  the shell the door asked for ('H') has ended
//
// From the door:
//   'F'  the whole screen: cursor row, column, visibility, then the 2000
//        cells (character, attribute) of rows 1 to 25
//   'C'  what changed: the cursor as in 'F', then runs of row, column,
//        count and that many cells
//   'B'  the local bell
//   'H'  run the sysop's shell on your terminal and say 'R' when it ends
//   'S'  the node's status: caller, minutes left, minutes on, what the
//        caller is doing, one per line
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/text_screen.h"

namespace console_wire {

constexpr char kWatch = 'W', kAsk = '?', kKey = 'K', kShellEnded = 'R';
constexpr char kScreen = 'F', kChanges = 'C', kBell = 'B', kRunShell = 'H', kStatus = 'S';

constexpr int kRows = 25;
constexpr size_t kHeaderSize = 3;
// Nothing the sysop's side sends is longer than this.
constexpr size_t kMaxSysopPayload = 64;

std::string Message(char type, std::string_view payload);

enum class Taken { Message, Incomplete, Broken };
// Takes the first whole message off the front of buffer. Broken when it
// announces more than maxPayload bytes.
Taken TakeMessage(std::string& buffer, size_t maxPayload, char& type, std::string& payload);
// The same off the front of a view of the bytes, with the payload a view
// into them: a run of messages is taken without moving the rest each time.
Taken TakeMessage(std::string_view& bytes, size_t maxPayload, char& type, std::string_view& payload);

// A key text the local keyboard can give: one character that is not NUL,
// or NUL and a scan code.
bool IsKeyText(std::string_view key);

// The screen as a watcher has it.
struct Picture {
    std::vector<ScreenCell> cells;  // rows 1 to 25, 80 cells each
    int row = 1, col = 1;
    bool cursorVisible = true;
    bool operator==(const Picture& other) const;
};

Picture PictureOf(const TextScreen& screen);
// The 'F' payload.
std::string WholeScreen(const Picture& now);
// The 'C' payload taking `shown` to `now`; "" when they are the same.
std::string Changes(const Picture& shown, const Picture& now);
// Applies an 'F' or 'C' payload; false (and the screen partly changed) when
// it does not describe a screen.
bool ApplyScreen(TextScreen& screen, std::string_view payload);
bool ApplyChanges(TextScreen& screen, std::string_view payload);

}  // namespace console_wire
