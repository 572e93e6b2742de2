/*
 * Frames messages for the console socket and turns a text screen into payloads and back. PictureOf
 * copies a screen into a Picture; WholeScreen writes all of it, and Changes writes only what
 * differs between two of them. On the receiving side TakeMessage cuts one message at a time off
 * the bytes read, and ApplyScreen or ApplyChanges checks a payload while writing it to a
 * TextScreen. Both payload kinds open with the same three cursor bytes. The functions keep no
 * state, so the caller holds the unread bytes and the last picture sent.
 */
#include "platform/console/console_wire.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace console_wire {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr size_t kCells = size_t(kRows) * kColumns;

// A cell's bytes are its character, then its attribute, as on the wire.
const char* BytesOf(const ScreenCell* cells) { return reinterpret_cast<const char*>(cells); }

void PutCursor(std::string& out, const Picture& p)
{
    out += char(p.row);
    out += char(p.col);
    out += char(p.cursorVisible ? 1 : 0);
}

// Checks all three bytes before it touches the screen, then drops them from the payload so that
// the caller goes on with the cells or runs.
bool TakeCursor(TextScreen& screen, std::string_view& payload)
{
    if (payload.size() < 3) return false;
    const int row = uint8_t(payload[0]), col = uint8_t(payload[1]), visible = uint8_t(payload[2]);
    if (row < 1 || row > kRows || col < 1 || col > kColumns || visible > 1) return false;
    screen.SetCursor(row, col);
    screen.SetCursorVisible(visible == 1);
    payload.remove_prefix(3);
    return true;
}

}  // namespace

// The length must fit 16 bits, as higher bits are not written. A whole screen has 3 + 2 * 2000 =
// 4003 bytes, so its header carries 0x0F, 0xA3.
std::string Message(char type, std::string_view payload)
{
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out += type;
    out += char((payload.size() >> 8) & 0xFF);
    out += char(payload.size() & 0xFF);
    out.append(payload);
    return out;
}

Taken TakeMessage(std::string_view& bytes, size_t maxPayload, char& type, std::string_view& payload)
{
    if (bytes.size() < kHeaderSize) return Taken::Incomplete;
    const size_t length = size_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]);
    // Tested before the wait for the rest, so a header that announces too much is refused at once
    // instead of being buffered for.
    if (length > maxPayload) return Taken::Broken;
    if (bytes.size() < kHeaderSize + length) return Taken::Incomplete;
    type = bytes[0];
    payload = bytes.substr(kHeaderSize, length);
    bytes.remove_prefix(kHeaderSize + length);
    return Taken::Message;
}

Taken TakeMessage(std::string& buffer, size_t maxPayload, char& type, std::string& payload)
{
    std::string_view rest = buffer, taken;
    const Taken result = TakeMessage(rest, maxPayload, type, taken);
    if (result != Taken::Message) return result;
    // The copy comes before the erase because `taken` points into the buffer. On Incomplete or
    // Broken, both the buffer and the payload are left as they were.
    payload.assign(taken);
    buffer.erase(0, buffer.size() - rest.size());
    return result;
}

bool IsKeyText(std::string_view key)
{
    if (key.size() == 1) return key[0] != '\0';
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

bool Picture::operator==(const Picture& other) const
{
    // A cell is its two bytes: the cells compare as one block.
    return row == other.row && col == other.col && cursorVisible == other.cursorVisible &&
           cells.size() == other.cells.size() &&
           (cells.empty() || std::memcmp(cells.data(), other.cells.data(), cells.size() * sizeof(ScreenCell)) == 0);
}

Picture PictureOf(const TextScreen& screen)
{
    Picture p;
    // Rows the screen does not have are blank, as Cell gives them.
    const std::span<const ScreenCell> cells = screen.Cells();
    // Cut or padded to exactly kCells cells, whatever the screen's size. Changes walks 25 full
    // rows of both pictures without checking their sizes and relies on this.
    p.cells.assign(cells.begin(), cells.begin() + ptrdiff_t(std::min(cells.size(), kCells)));
    p.cells.resize(kCells);
    p.row = screen.CursorRow();
    p.col = screen.CursorCol();
    p.cursorVisible = screen.CursorVisible();
    return p;
}

std::string WholeScreen(const Picture& now)
{
    std::string out;
    out.reserve(3 + 2 * kCells);
    PutCursor(out, now);
    out.append(BytesOf(now.cells.data()), now.cells.size() * sizeof(ScreenCell));
    return out;
}

std::string Changes(const Picture& shown, const Picture& now)
{
    std::string runs;
    for (int row = 0; row < kRows; ++row) {
        const ScreenCell* was = shown.cells.data() + size_t(row) * kColumns;
        const ScreenCell* is = now.cells.data() + size_t(row) * kColumns;
        // Most rows are as they were: one comparison of the whole row.
        if (std::memcmp(was, is, kColumns * sizeof(ScreenCell)) == 0) continue;
        for (int col = 0; col < kColumns;) {
            if (was[col] == is[col]) {
                ++col;
                continue;
            }
            // A run goes on over short stretches of unchanged cells, which
            // cost less to send again than a new run's header.
            int end = col + 1, lastChanged = col;
            // Only a single unchanged cell is bridged: it costs 2 bytes, a new header 3. With
            // changes at columns 10 and 12 the run covers both; with 10 and 13 the loop stops at
            // 13, three past the last change, and a second run begins there.
            while (end < kColumns && end - lastChanged <= 2) {
                if (!(was[end] == is[end])) lastChanged = end;
                ++end;
            }
            // Counted to the last changed cell, so the unchanged cells looked at beyond it are not
            // sent.
            const int count = lastChanged - col + 1;
            const char head[3] = {char(row + 1), char(col + 1), char(count)};
            runs.append(head, sizeof head);
            runs.append(BytesOf(is + col), size_t(count) * sizeof(ScreenCell));
            col = lastChanged + 1;
        }
    }
    // A cursor that moved or was hidden over unchanged cells still gives a payload, of the three
    // cursor bytes alone.
    if (runs.empty() && shown.row == now.row && shown.col == now.col && shown.cursorVisible == now.cursorVisible)
        return "";
    std::string out;
    PutCursor(out, now);
    return out + runs;
}

bool ApplyScreen(TextScreen& screen, std::string_view payload)
{
    if (payload.size() != 3 + 2 * kCells) return false;
    if (!TakeCursor(screen, payload)) return false;
    constexpr size_t kRowBytes = kColumns * sizeof(ScreenCell);
    for (int row = 1; row <= kRows; ++row) screen.PutCellBytes(row, 1, payload.substr(size_t(row - 1) * kRowBytes, kRowBytes));
    return true;
}

bool ApplyChanges(TextScreen& screen, std::string_view payload)
{
    // Runs are written as they are read, so those before a malformed one stay on the screen when
    // this returns false.
    if (!TakeCursor(screen, payload)) return false;
    while (!payload.empty()) {
        if (payload.size() < 3) return false;
        const int row = uint8_t(payload[0]), col = uint8_t(payload[1]), count = uint8_t(payload[2]);
        payload.remove_prefix(3);
        // The run must end within its row: column 79 with count 2 ends at 80 and passes, count 3
        // would end at 81 and is refused.
        if (row < 1 || row > kRows || col < 1 || count < 1 || col + count - 1 > kColumns) return false;
        if (payload.size() < size_t(2 * count)) return false;
        screen.PutCellBytes(row, col, payload.substr(0, size_t(2 * count)));
        payload.remove_prefix(size_t(2 * count));
    }
    return true;
}

}  // namespace console_wire
