#include "standings/standings_text.h"

#include "platform/console/cp437.h"
#include "platform/line/utf8_codec.h"
#include "platform/system/grouped_digits.h"

namespace {

bool AllDigits(const std::string& text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

int NumberAt(const std::string& text, size_t from, size_t count) { return std::stoi(text.substr(from, count)); }

}  // namespace

std::string Utf8OfCp437(const std::string& text)
{
    std::string out;
    for (char c : text) AppendUtf8(UnicodeOfCp437(static_cast<uint8_t>(c)), out);
    return out;
}

std::string DollarsText(int64_t money)
{
    // Through unsigned, so that the lowest amount has a magnitude too.
    const uint64_t magnitude = money < 0 ? 0 - uint64_t(money) : uint64_t(money);
    return (money < 0 ? "-$" : "$") + GroupedDigits(magnitude);
}

std::string MonthTitle(const std::string& month)
{
    static const char* const kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    if (month.size() != 7 || !AllDigits(month, 0, 4) || month[4] != '-' || !AllDigits(month, 5, 2)) return month;
    const int number = NumberAt(month, 5, 2);
    if (number < 1 || number > 12) return month;
    return std::string(kNames[number - 1]) + " " + month.substr(0, 4);
}

std::optional<std::string> IsoDate(const std::string& date)
{
    if (date.size() != 10 || !AllDigits(date, 0, 2) || date[2] != '-' || !AllDigits(date, 3, 2) || date[5] != '-' ||
        !AllDigits(date, 6, 4))
        return std::nullopt;
    const int month = NumberAt(date, 0, 2), day = NumberAt(date, 3, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}
