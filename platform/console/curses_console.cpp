/*
 * Draws a TextScreen on a real terminal through ncurses and turns what is typed there into PC key
 * texts. Start must succeed before the console is used; it saves the terminal's modes, which the
 * destructor puts back. Refresh redraws only cells that differ from drawn_, the record of what was
 * last drawn, unless full_ asks for everything. Pump reads the terminal into keys_, from which
 * ReadKey takes one key at a time. Between Suspend and Resume the terminal belongs to another
 * program, and neither drawing nor reading touches it.
 */
#include "platform/console/curses_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/console/cp437.h"
#include "platform/console/pc_keys.h"
#include "platform/system/signals.h"

namespace {

constexpr int kRows = 25;
constexpr int kSessionRows = 23;  // rows 24 and 25 are the sysop's status rows
// An 80 x 24 terminal (the usual default) shows the session's rows and one
// status row at a time: Page Up shows row 24, Page Down row 25.
constexpr int kFewestRows = 24;
constexpr int kColumns = TextScreen::kColumns;
// How long a lone ESC waits for the key it may be the start of.
constexpr int kEscapeDelayMs = 100;

// PC colour bits (blue 1, green 2, red 4) to curses colours.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct KeyName {
    int curses;
    TerminalKey::Kind kind;
};
constexpr KeyName kCursesKeys[] = {
    {KEY_UP, TerminalKey::Kind::Up},         {KEY_DOWN, TerminalKey::Kind::Down},
    {KEY_LEFT, TerminalKey::Kind::Left},     {KEY_RIGHT, TerminalKey::Kind::Right},
    {KEY_HOME, TerminalKey::Kind::Home},     {KEY_END, TerminalKey::Kind::End},
    {KEY_PPAGE, TerminalKey::Kind::PageUp},  {KEY_NPAGE, TerminalKey::Kind::PageDown},
    {KEY_IC, TerminalKey::Kind::Insert},     {KEY_DC, TerminalKey::Kind::Delete},
    {KEY_BACKSPACE, TerminalKey::Kind::Backspace}, {KEY_ENTER, TerminalKey::Kind::Enter},
};

// Key codes and characters share numbers, so the result decides which it is: 259 is KEY_UP with
// KEY_CODE_YES, but the letter U+0103 without it. F1 to F12 give the numbers 1 to 12, and codes
// missing from the table become Other.
TerminalKey FromCurses(int result, wint_t ch)
{
    if (result != KEY_CODE_YES) return TerminalKey{TerminalKey::Kind::Character, char32_t(ch)};
    const int code = int(ch);
    if (code >= KEY_F(1) && code <= KEY_F(12)) return TerminalKey{TerminalKey::Kind::Function, char32_t(code - KEY_F(0))};
    for (const KeyName& k : kCursesKeys)
        if (k.curses == code) return TerminalKey{k.kind, 0};
    return TerminalKey{TerminalKey::Kind::Other, 0};
}

// The terminfo string of a capability, or "" when the terminal lacks it.
std::string Capability(const char* name)
{
    const char* s = tigetstr(const_cast<char*>(name));
    // tigetstr gives a null pointer for an absent capability and -1 for a name that is not a
    // string capability.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "";
    return s;
}

// One object serves as console, view and keyboard, so View and Keyboard return references that
// last only as long as it does. The text screen is held by reference and must outlive it.
class Console : public CursesConsole, public ConsoleView, public LocalKeyboard {
public:
    Console(int inFd, int outFd, TextScreen& screen) : inFd_(inFd), outFd_(outFd), text_(screen) {}

    // May stop halfway and return false; the destructor then undoes whatever was reached, which is
    // why each member starts out null or false.
    bool Start()
    {
        if (!isatty(inFd_) || !isatty(outFd_) || tcgetattr(inFd_, &original_) != 0) return false;
        // Set as soon as original_ holds the modes, since the destructor restores them only when
        // this is true.
        started_ = true;
        // Bells rung before the view existed are not sounded by the first Refresh.
        bells_ = text_.BellCount();
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
            std::setlocale(LC_CTYPE, "");
            if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
        }
        // Checked first, so that an unknown terminal type gives no view
        // instead of a message on a terminal we must not write to.
        const char* type = std::getenv("TERM");
        if (type == nullptr || *type == '\0') return false;
        int status = 0;
        if (setupterm(type, outFd_, &status) != OK) return false;
        // This was only a probe; newterm below sets up its own terminal entry.
        del_curterm(cur_term);

        // Duplicates, so that the destructor's fclose leaves the caller's own descriptors open.
        in_ = fdopen(fcntl(inFd_, F_DUPFD_CLOEXEC, 0), "r");
        out_ = fdopen(fcntl(outFd_, F_DUPFD_CLOEXEC, 0), "w");
        if (in_ == nullptr || out_ == nullptr) return false;
        // Must come before newterm and raw change the modes, so that the original ones are on
        // record by then.
        RememberTerminal(inFd_, original_);
        screen_ = newterm(type, out_, in_);
        if (screen_ == nullptr) return false;
        set_term(screen_);
        // Raw mode hands over Ctrl-C and its like as keys instead of signals, and nonl leaves
        // Enter a carriage return. With nodelay, reading returns ERR at once when nothing is
        // typed, which is what ends the loop in Pump.
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        set_escdelay(kEscapeDelayMs);
        leaveok(stdscr, FALSE);
        StartColours();
        // Should the program die without unwinding, these put the terminal's
        // screen and cursor back along with its modes.
        const std::string farewell = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
        if (farewell.size() < 64) SetTerminalFarewell(inFd_, farewell.c_str());
        // An attribute of 0xFF marks a cell as not drawn yet, so Draw finds a difference from the
        // screen's cell and puts it.
        drawn_.assign(size_t(kRows) * kColumns, ScreenCell{0, 0xFF});
        full_ = true;
        return true;
    }

    ~Console() override
    {
        bool shown = false;
        if (screen_ != nullptr) {
            set_term(screen_);
            // After Suspend the view has already ended, so the last screen is written again only
            // when the view was still up and the terminal had not hung up.
            shown = !isendwin() && !gone_;
            if (!isendwin()) endwin();
            // Curses still uses both streams, so it is shut down before they are closed.
            delscreen(screen_);
        }
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        if (started_) {
            // The modes are put back before the terminal is forgotten, so there is no moment when
            // it is altered but no longer on record.
            tcsetattr(inFd_, TCSANOW, &original_);
            ForgetTerminal(inFd_);
        }
        if (shown) LeaveLastScreen();
    }

    ConsoleView& View() override { return *this; }
    LocalKeyboard& Keyboard() override { return *this; }
    // Gives -1 after a hang-up, because a dead terminal would stay readable and keep waking
    // whoever polls it.
    int InputFd() const override { return gone_ ? -1 : inFd_; }

    bool KeyWaiting() override
    {
        // The terminal is read only once the queue has run dry, so keys come out in the order
        // typed.
        if (keys_.empty()) Pump();
        return !keys_.empty();
    }

    std::string ReadKey() override
    {
        if (!KeyWaiting()) return "";
        std::string key = keys_.front();
        keys_.pop_front();
        return key;
    }

    void Refresh() override
    {
        if (suspended_ || gone_) return;
        set_term(screen_);
        if (LINES < kFewestRows || COLS < kColumns) {
            ShowTooSmall();
        } else {
            // The size message erased the window, so drawn_ no longer tells what the terminal
            // shows.
            if (tooSmallShown_) {
                tooSmallShown_ = false;
                full_ = true;
            }
            // The height decides where rows 24 and 25 go, so a change of it calls for a full
            // redraw even if the text is the same.
            if (LINES != drawnLines_) {
                drawnLines_ = LINES;
                full_ = true;
            }
            if (full_ || text_.Generation() != drawnGeneration_) Draw();
        }
        // Bells rung since the last call are sounded as one beep.
        if (text_.BellCount() != bells_) {
            bells_ = text_.BellCount();
            beep();
        }
        wnoutrefresh(stdscr);
        doupdate();
    }

    void Suspend() override
    {
        if (suspended_ || gone_) return;
        set_term(screen_);
        // Saves the curses modes for Resume before endwin gives the terminal back in its ordinary
        // ones.
        def_prog_mode();
        endwin();
        suspended_ = true;
    }

    void Resume() override
    {
        if (!suspended_) return;
        // Cleared before the Refresh below, which does nothing while it is set.
        suspended_ = false;
        set_term(screen_);
        reset_prog_mode();
        // The other program wrote over the screen unknown to curses, so the terminal is cleared
        // and drawn afresh.
        clearok(curscr, TRUE);
        full_ = true;
        Refresh();
    }

private:
    // The full-screen view goes with the program and takes its screen with
    // it; what the session showed last (a refusal, the farewell) is written
    // once more as plain lines in the terminal's own modes, as a DOS screen
    // would have stayed.
    void LeaveLastScreen()
    {
        // Stops at row 23, which leaves out the sysop's status rows.
        const int rows = text_.Rows() < kSessionRows ? text_.Rows() : kSessionRows;
        std::vector<std::string> shownRows;
        for (int row = 1; row <= rows; ++row) {
            std::string bytes = text_.RowText(row);
            while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
            std::string line;
            for (unsigned char ch : bytes) AppendUtf8(line, UnicodeOfCp437(ch));
            shownRows.push_back(line);
        }
        while (!shownRows.empty() && shownRows.back().empty()) shownRows.pop_back();
        // Blank rows at the top and bottom are dropped; those between text are kept.
        size_t first = 0;
        while (first < shownRows.size() && shownRows[first].empty()) ++first;
        std::string text;
        for (size_t i = first; i < shownRows.size(); ++i) text += shownRows[i] + "\n";
        for (size_t at = 0; at < text.size();) {
            // write may take only part of the text, so the loop goes on from where it stopped and
            // gives up on an error.
            const ssize_t n = write(outFd_, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
    }

    // Writes at most three bytes, so the character must be below U+10000. U+2588, the full block,
    // becomes E2 96 88.
    static void AppendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    // Leaves foregrounds_ at 16, 8 or 0, and Put chooses its way of showing colours by that. Pair
    // 0 is the terminal's default and cannot be set up freely, hence the 1 added to the pairs
    // needed: 129 for 16 foregrounds on 8 backgrounds.
    void StartColours()
    {
        if (!has_colors() || start_color() != OK) return;
        if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8) {
            foregrounds_ = 16;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 1 + 8 * 8) {
            foregrounds_ = 8;
        } else {
            return;
        }
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < foregrounds_; ++fg) {
                const short curses = short(kPcToCurses[fg & 7] + (fg >= 8 ? 8 : 0));
                // Put computes the same number, so the two formulas must change together. Bright
                // yellow on blue, foreground 14 and background 1, is pair 1 + 14 + 16 = 31 with 16
                // foregrounds.
                init_pair(short(1 + fg + foregrounds_ * bg), curses, kPcToCurses[bg]);
            }
        }
    }

    // Splits the PC attribute: bits 0 to 3 foreground, 4 to 6 background, 7 blink. For 0x1E on
    // eight colours the foreground 14 becomes colour 6 with bold, in pair 1 + 6 + 8 = 15.
    void Put(int row, int col, ScreenCell cell)
    {
        const int fg = cell.attr & 0x0F;
        const int bg = (cell.attr >> 4) & 0x07;
        attr_t attrs = A_NORMAL;
        short pair = 0;
        if (foregrounds_ == 16) {
            pair = short(1 + fg + 16 * bg);
        } else if (foregrounds_ == 8) {
            pair = short(1 + (fg & 7) + 8 * bg);
            if (fg & 8) attrs |= A_BOLD;
        } else {
            if (fg & 8) attrs |= A_BOLD;
            // Without colours, black on any other background is shown reversed; 0x70 is such an
            // attribute.
            if (bg != 0 && (fg & 7) == 0) attrs |= A_REVERSE;
        }
        if (cell.attr & 0x80) attrs |= A_BLINK;
        wchar_t glyph[2] = {wchar_t(UnicodeOfCp437(cell.ch)), L'\0'};
        cchar_t c;
        setcchar(&c, glyph, attrs, pair, nullptr);
        mvadd_wch(row - 1, col - 1, &c);
    }

    // The terminal row a screen row is drawn on, 0 when it is not shown.
    int TerminalRowOf(int row) const
    {
        // With 25 rows or more each row has its own place. With 24, rows 24 and 25 share the
        // bottom one, and statusRowShown_ says which of them has it.
        if (LINES >= kRows || row <= kSessionRows) return row;
        return row == statusRowShown_ ? kFewestRows : 0;
    }

    void Draw()
    {
        if (full_) {
            clearok(curscr, TRUE);
            erase();
            std::fill(drawn_.begin(), drawn_.end(), ScreenCell{0, 0xFF});
        }
        const int rows = text_.Rows() < kRows ? text_.Rows() : kRows;
        for (int row = 1; row <= rows; ++row) {
            const int shownAt = TerminalRowOf(row);
            if (shownAt == 0) continue;
            for (int col = 1; col <= kColumns; ++col) {
                const ScreenCell cell = text_.Cell(row, col);
                // Indexed by the screen's row, not the terminal's, so a change of the status row
                // shown must come with full_, as Pump does.
                ScreenCell& drawn = drawn_[size_t(row - 1) * kColumns + size_t(col - 1)];
                if (cell == drawn) continue;
                drawn = cell;
                Put(shownAt, col, cell);
            }
        }
        const int cursorRow = TerminalRowOf(text_.CursorRow());
        // A cursor on the status row that is not shown is placed on row 23 instead, as move needs
        // a row that exists.
        move((cursorRow > 0 ? cursorRow : kSessionRows) - 1, text_.CursorCol() - 1);
        curs_set(text_.CursorVisible() ? 1 : 0);
        drawnGeneration_ = text_.Generation();
        full_ = false;
    }

    void ShowTooSmall()
    {
        // The message is drawn again only when the size has changed, since Refresh comes here on
        // each call.
        if (tooSmallShown_ && shownLines_ == LINES && shownCols_ == COLS) return;
        tooSmallShown_ = true;
        shownLines_ = LINES;
        shownCols_ = COLS;
        erase();
        const std::string message = "The local screen needs a terminal of at least 80 x 24; this one is " +
                                    std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
        // Broken over the rows the terminal has, rather than cut off.
        const int width = COLS > 0 ? COLS : 1;
        for (size_t at = 0, row = 0; at < message.size() && int(row) < LINES; at += size_t(width), ++row)
            mvaddnstr(int(row), 0, message.c_str() + at, width);
        curs_set(0);
    }

    void Pump()
    {
        if (gone_ || suspended_) return;
        set_term(screen_);
        std::vector<TerminalKey> batch;
        // The limit keeps a flood of input from holding the caller here; what is left over is read
        // by a later call.
        for (int i = 0; i < 256; ++i) {
            wint_t ch = 0;
            const int result = wget_wch(stdscr, &ch);
            if (result == ERR) break;
            // Curses reports a new size as a key. It is not passed on, but only asks for a full
            // redraw.
            if (result == KEY_CODE_YES && ch == KEY_RESIZE) {
                full_ = true;
                continue;
            }
            const TerminalKey key = FromCurses(result, ch);
            // The view's own keys on a short terminal: which status row it shows.
            if (LINES < kRows && (key.kind == TerminalKey::Kind::PageUp || key.kind == TerminalKey::Kind::PageDown)) {
                statusRowShown_ = key.kind == TerminalKey::Kind::PageUp ? kRows - 1 : kRows;
                full_ = true;
                Refresh();
                continue;
            }
            batch.push_back(key);
        }
        // Translated as one batch rather than key by key, so PcKeyTexts sees keys that arrived
        // together side by side.
        for (std::string& key : PcKeyTexts(batch)) keys_.push_back(std::move(key));
        if (batch.empty()) {
            // A terminal that hung up reads as nothing forever: stop watching it.
            pollfd p{inFd_, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) gone_ = true;
        }
    }

    int inFd_, outFd_;
    TextScreen& text_;
    termios original_{};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    bool started_ = false;
    bool suspended_ = false;
    // Once set it stays set: drawing and reading stop for good, though keys already queued can
    // still be read.
    bool gone_ = false;
    int foregrounds_ = 0;
    std::vector<ScreenCell> drawn_;
    uint64_t drawnGeneration_ = 0;
    bool full_ = true;
    int bells_ = 0;
    bool tooSmallShown_ = false;
    int drawnLines_ = 0;
    int statusRowShown_ = kRows - 1;  // on a 24-row terminal
    int shownLines_ = 0, shownCols_ = 0;
    std::deque<std::string> keys_;
};

}  // namespace

std::unique_ptr<CursesConsole> MakeCursesConsole(int inFd, int outFd, TextScreen& screen)
{
    auto console = std::make_unique<Console>(inFd, outFd, screen);
    // On failure the half-started console is destroyed here, which puts the terminal back, and the
    // caller gets null.
    if (!console->Start()) return nullptr;
    return console;
}
