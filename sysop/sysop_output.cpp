#include "sysop/sysop_output.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console/cp437.h"
#include "platform/line/utf8_codec.h"

namespace {

bool IsControl(unsigned char c, bool keepLineEnds) { return (c < 32 && !(keepLineEnds && c == '\n')) || c == 127; }

}  // namespace

bool SysopLocaleIsUtf8()
{
    // The first variable that is set and not empty decides alone: LC_ALL=C gives false even with
    // LANG=en_US.UTF-8.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string lower;
        for (const char* c = value; *c != '\0'; ++c) lower += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

std::string PrintableText(const std::string& text, bool keepLineEnds)
{
    const bool utf8 = SysopLocaleIsUtf8();
    std::string shown = text;
    // In a UTF-8 locale the bytes 0x80 to 0x9F stay, as they can be the later bytes of a
    // character.
    for (char& c : shown) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (IsControl(byte, keepLineEnds) || (!utf8 && byte >= 0x80 && byte <= 0x9F)) c = '?';
    }
    return shown;
}

// Takes each byte as one character, so text that is already UTF-8 must go to PrintableText
// instead, or it would be encoded twice.
std::string NameText(const std::string& text, bool keepLineEnds)
{
    if (!SysopLocaleIsUtf8()) return PrintableText(text, keepLineEnds);
    std::string shown;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (IsControl(byte, keepLineEnds)) shown += '?';
        else if (byte < 0x80) shown += c;
        else AppendUtf8(UnicodeOfCp437(byte), shown);
    }
    return shown;
}

std::string PaddedText(const std::string& shown, size_t width)
{
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Jürgen" in UTF-8 is 7
    // bytes but 6 characters.
    for (char c : shown)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return characters >= width ? shown : shown + std::string(width - characters, ' ');
}

int CommandFailed(const char* command, const std::string& problem)
{
    // Line ends in the problem become '?' too, which keeps the message on one line.
    std::fprintf(stderr, "velvane %s: %s\n", command, PrintableText(problem).c_str());
    return 1;
}

int ReportedRun(const char* command, int code, const std::string& report)
{
    if (code == 0) {
        std::fputs(PrintableText(report, true).c_str(), stdout);
        return 0;
    }
    for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        CommandFailed(command, report.substr(start, end - start));
    return code;
}
