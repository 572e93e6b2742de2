#include "platform/console/console_wire.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace console_wire {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr size_t kCells = size_t(kRows) * kColumns;

void PutCursor(std::string& out, const Picture& p)
{
    out += char(p.row);
    out += char(p.col);
    out += char(p.cursorVisible ? 1 : 0);
}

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
    p.cells.resize(kCells);
    std::copy(cells.begin(), cells.begin() + ptrdiff_t(std::min(cells.size(), kCells)), p.cells.begin());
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
    for (const ScreenCell& cell : now.cells) {
        out += char(cell.ch);
        out += char(cell.attr);
    }
    return out;
}

std::string Changes(const Picture& shown, const Picture& now)
{
    std::string runs;
    for (int row = 0; row < kRows; ++row) {
        const size_t base = size_t(row) * kColumns;
        // Most rows are as they were: one comparison of the whole row.
        if (std::memcmp(&shown.cells[base], &now.cells[base], kColumns * sizeof(ScreenCell)) == 0) continue;
        for (int col = 0; col < kColumns;) {
            if (shown.cells[base + size_t(col)] == now.cells[base + size_t(col)]) {
                ++col;
                continue;
            }
            // A run goes on over short stretches of unchanged cells, which
            // cost less to send again than a new run's header.
            int end = col + 1, lastChanged = col;
            while (end < kColumns && end - lastChanged <= 2) {
                if (!(shown.cells[base + size_t(end)] == now.cells[base + size_t(end)])) lastChanged = end;
                ++end;
            }
            const int count = lastChanged - col + 1;
            runs += char(row + 1);
            runs += char(col + 1);
            runs += char(count);
            for (int i = 0; i < count; ++i) {
                runs += char(now.cells[base + size_t(col + i)].ch);
                runs += char(now.cells[base + size_t(col + i)].attr);
            }
            col = lastChanged + 1;
        }
    }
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
    for (size_t i = 0; i < kCells; ++i)
        screen.PutCell(int(i / kColumns) + 1, int(i % kColumns) + 1, uint8_t(payload[2 * i]), uint8_t(payload[2 * i + 1]));
    return true;
}

bool ApplyChanges(TextScreen& screen, std::string_view payload)
{
    if (!TakeCursor(screen, payload)) return false;
    while (!payload.empty()) {
        if (payload.size() < 3) return false;
        const int row = uint8_t(payload[0]), col = uint8_t(payload[1]), count = uint8_t(payload[2]);
        payload.remove_prefix(3);
        if (row < 1 || row > kRows || col < 1 || count < 1 || col + count - 1 > kColumns) return false;
        if (payload.size() < size_t(2 * count)) return false;
        for (int i = 0; i < count; ++i) screen.PutCell(row, col + i, uint8_t(payload[size_t(2 * i)]), uint8_t(payload[size_t(2 * i + 1)]));
        payload.remove_prefix(size_t(2 * count));
    }
    return true;
}

}  // namespace console_wire
