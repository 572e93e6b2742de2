// What the page and the data share: texts of the PC's character set in
// UTF-8, money, months and dates as people and scripts of today read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Each character of a CP437 text as the Unicode glyph the PC shows, in UTF-8.
std::string Utf8OfCp437(const std::string& text);
// "$1,234,567" ("-$5" below nothing).
std::string DollarsText(int64_t money);
// "2027-01" as "January 2027"; a text that is no month stays as it is.
std::string MonthTitle(const std::string& month);
// "01-04-2027" (the board's mm-dd-yyyy) as "2027-01-04"; nullopt when the
// text is no such date (the house's "CREATION DATE").
std::optional<std::string> IsoDate(const std::string& date);
