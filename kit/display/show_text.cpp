// ShowText and its markup, NewLine and the colour pieces: every byte the
// caller sees is built here, and the same bytes are mirrored on the local
// console.
#include "kit/display/show_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kit/session.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReset = "\x1b[0m";

// Foreground pieces of colours 0-15 (ESC in front); the third character is
// the intensity digit, the place where blink is written in.
constexpr std::array<std::string_view, 16> kForeground = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
constexpr std::array<std::string_view, 8> kBackground = {
    "40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m",
};

// The span markers and their bright colours; "*" before a marker takes 8 off.
struct SpanMarker {
    char marker;
    int16_t colour;
};
constexpr std::array<SpanMarker, 7> kMarkers = {{
    {'~', 9}, {'`', 10}, {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15},
}};

int16_t MarkerColour(char ch)
{
    for (const SpanMarker& m : kMarkers)
        if (m.marker == ch) return m.colour;
    return -1;
}

bool IsMarker(char ch) { return MarkerColour(ch) >= 0; }

bool IsModifierPair(char a, char b) { return (a == '%' && b == '*') || (a == '*' && b == '%'); }

// Character n (1-based) of s, or 0 past either end.
char At(const std::string& s, size_t n) { return n >= 1 && n <= s.size() ? s[n - 1] : '\0'; }

void SetAt(std::string& s, size_t n, char ch)
{
    if (n >= 1 && n <= s.size()) s[n - 1] = ch;
}

std::string Pieces(int16_t colour, int16_t bg)
{
    std::string f, b;
    ColourCodes(colour, bg, f, b);
    return f + b;
}

// Blink written into a coloured string that starts with the pieces of
// colour: a bright colour gets a second sequence with "5" as its intensity
// digit (so it stays bright and blinks); a normal one has its own digit
// replaced.
void AddBlink(std::string& s, int16_t colour, int16_t bg)
{
    if (colour > 7) {
        s = Pieces(colour, bg) + s;
        SetAt(s, 13, '5');
    } else {
        SetAt(s, 3, '5');
    }
}

// The visible text loses the modifiers written in front of a marker. The
// length is taken once, as the scan has always done it.
void RemoveModifiers(std::string& v)
{
    size_t star = v.find('*');
    size_t pct = v.find('%');
    if (star == std::string::npos && pct == std::string::npos) return;
    size_t s = (star != std::string::npos && pct != std::string::npos) ? std::min(star, pct) + 1 : 1;
    size_t length = v.size();
    for (size_t p = s; p <= length; ++p) {
        if (IsModifierPair(At(v, p), At(v, p + 1)) && IsMarker(At(v, p + 2))) v.erase(p - 1, 3);
        if ((At(v, p) == '*' || At(v, p) == '%') && IsMarker(At(v, p + 1))) v.erase(p - 1, 2);
    }
}

void RemoveFirst(std::string& v, char ch)
{
    size_t at = v.find(ch);
    if (at != std::string::npos) v.erase(at, 1);
}

// Finds the spans in the colour stream t, outer ones first; the inner text
// of each span is scanned again, which is how nested spans are found.
void RecogniseSpans(std::string& t, std::string& v, int16_t fg, int16_t bg, int16_t blink)
{
    size_t from = 1;
    bool found = true;
    while (found) {
        found = false;
        size_t limit = t.size();
        for (size_t p = from; p <= limit; ++p) {
            char marker = At(t, p);
            if (!IsMarker(marker)) continue;
            size_t closing = t.find(marker, p);  // p is 1-based: searches from p + 1
            if (closing == std::string::npos) continue;
            size_t q = closing + 1;

            RemoveFirst(v, marker);
            RemoveFirst(v, marker);

            int16_t k = MarkerColour(marker);
            bool b = false;
            size_t prefixLength = p - 1;
            if (p >= 3 && IsModifierPair(At(t, p - 2), At(t, p - 1))) {
                prefixLength = p - 3;
                b = true;
                k -= 8;
            } else if (At(t, p - 1) == '*') {
                prefixLength = p - 2;
                k -= 8;
            } else if (At(t, p - 1) == '%') {
                prefixLength = p - 2;
                b = true;
            }

            std::string rest = Pieces(fg, bg) + t.substr(q);
            if (blink != 0) AddBlink(rest, fg, bg);
            std::string inner = Pieces(k, bg) + t.substr(p, q - p - 1);
            if (b) AddBlink(inner, k, bg);

            t = t.substr(0, prefixLength) + std::string(kReset) + inner + std::string(kReset) + rest;
            from = p + 1;
            found = true;
            break;
        }
    }
}

void ConvertCase(std::string& text, int16_t caseMode)
{
    if (caseMode == 1)
        for (char& c : text) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    else if (caseMode == -1)
        for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

}  // namespace

void ColourCodes(int16_t colour, int16_t bg, std::string& foreground, std::string& background)
{
    if (session.colourMode == 0) {
        colour = 15;
        bg = 0;
    }
    foreground = std::string(kEsc) + std::string(colour >= 0 && colour <= 15 ? kForeground[colour]
                                                                            : kForeground[15]);
    background = std::string(bg >= 0 && bg <= 7 ? kBackground[bg] : kBackground[0]);
}

void ShowText(std::string& text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
              int16_t row, int16_t col, int16_t newline, int16_t centre, int16_t caseMode,
              int16_t markup)
{
    if (row != 0) session.cursorRow = row;
    if (col != 0) session.cursorCol = col;

    ConvertCase(text, caseMode);

    std::string t = Pieces(fg, bg) + text;
    if (blink != 0) AddBlink(t, fg, bg);
    std::string v = text;

    if (markup != 0) {
        RemoveModifiers(v);
        if (session.rawNext == 0) RecogniseSpans(t, v, fg, bg, blink);
    }

    session.cursorRow = std::clamp<int16_t>(session.cursorRow, 1, 23);
    session.cursorCol = std::clamp<int16_t>(session.cursorCol, 1, 80);

    if (centre == 1 && v.size() <= 80) {
        int d = 80 - int(v.size());
        session.cursorCol = int16_t(d > 1 ? d / 2 : 1);
    }

    std::string out;
    if (session.ansiMode == -1) {
        out = std::string(kEsc) + "[" + std::to_string(session.cursorRow) + ";" +
              std::to_string(session.cursorCol) + "f" + (session.colourMode == -1 ? t : v) +
              std::string(kReset);
        // A terminal that has written column 80 stands on the next row (as
        // ANSI.SYS does) or waits there to wrap with the next character (as
        // a VT100 does); the tracked cursor stays in column 80, so the
        // terminal's is put there too.
        if (size_t(session.cursorCol) + v.size() > 80)
            out += std::string(kEsc) + "[" + std::to_string(session.cursorRow) + ";80f";
    } else {
        out = v;
    }

    TextScreen& console = *Platform().console;
    if (session.localDisplay == -1) {
        console.SetCursor(session.cursorRow, session.cursorCol);
        console.Write(out);
    }
    if (session.localOnly == 0) {
        if (bell != 0) out += '\a';
        SerialWriteString(out);
    }

    session.cursorCol = int16_t(std::min<size_t>(size_t(session.cursorCol) + v.size(), 80));
    if (newline != 0) NewLine(1);

    console.SetAttribute(0x0F);
    session.rawNext = 0;
}

void ShowText(const std::string& text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
              int16_t row, int16_t col, int16_t newline, int16_t centre, int16_t caseMode,
              int16_t markup)
{
    std::string copy = text;
    ShowText(copy, fg, bg, blink, bell, row, col, newline, centre, caseMode, markup);
}

void NewLine(int16_t count)
{
    for (int16_t i = 0; i < count; ++i) {
        if (session.localOnly == 0) SerialWriteString(std::string(kCrLf));
        if (session.localDisplay == -1) Platform().console->Write(kCrLf);
        ++session.cursorRow;
        if (session.cursorRow > 23) {
            if (session.localOnly == 0 && session.lastInput != "\r") {
                // The second line end scrolls the caller's screen by one row.
                // With ANSI it is sent from the screen's last row, however
                // many rows it has (a position past them stops there), and
                // the cursor goes back to row 23, where the tracked one stays.
                if (session.ansiMode == -1)
                    SerialWriteString("\x1b[255;1H" + std::string(kCrLf) + "\x1b[23;1H");
                else
                    SerialWriteString(std::string(kCrLf));
            }
            session.cursorRow = 23;
        }
    }
    if (count >= 1) session.cursorCol = 1;
}
