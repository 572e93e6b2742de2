// The shared game helpers: random whole numbers, money and number texts, the
// status text of the prompts, ticket texts and the system date and time.
#include "game/game_state.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/session.h"
#include "platform/services.h"

namespace {

// Keeps only the characters of a number: digits and the point (signs,
// blanks and commas go).
std::string NumberCharacters(const std::string& text)
{
    static const std::string kKept = "0123456789.";
    std::string kept;
    for (char c : text)
        if (c != '\0' && kKept.find(c) != std::string::npos) kept += c;
    return kept;
}

// The value of a text of digits and points, read as far as it is a number
// (a second point ends it); nothing readable counts 0. Kept finite, so that
// a line of a thousand digits still gives an amount the game can hold.
double NumberValue(const std::string& digits)
{
    std::string number;
    bool point = false;
    for (char c : digits) {
        if (c == '.') {
            if (point) break;
            point = true;
        }
        number += c;
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) value = DBL_MAX;
    return value;
}

// value written in plain decimal, rounded to `significant` digits: no
// exponent, no trailing zeros after the point, no point without a fraction,
// no zero in front of the point, and zero as "0".
std::string DecimalText(double value, int significant)
{
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, value);
    // buffer: d.ddddde+XX (or -d.dddd for a negative value)
    std::string text = buffer;
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string whole, fraction;
    int pointAt = exponent + 1;  // digits in front of the point
    if (pointAt <= 0) {
        fraction = std::string(size_t(-pointAt), '0') + digits;
    } else if (size_t(pointAt) >= digits.size()) {
        whole = digits + std::string(size_t(pointAt) - digits.size(), '0');
    } else {
        whole = digits.substr(0, size_t(pointAt));
        fraction = digits.substr(size_t(pointAt));
    }
    std::string result = whole;
    if (!fraction.empty()) result += "." + fraction;
    return negative ? "-" + result : result;
}

// Commas in front of every third digit of the whole part, counted from the
// point ("1234567.00" -> "1,234,567.00").
std::string GroupThousands(const std::string& text)
{
    size_t point = text.find('.');
    if (point == std::string::npos) point = text.size();
    std::string result = text.substr(point);
    size_t moved = 0;
    for (size_t i = point; i-- > 0;) {
        if (moved > 0 && moved % 3 == 0) result.insert(result.begin(), ',');
        result.insert(result.begin(), text[i]);
        ++moved;
    }
    return result;
}

// The money text of a value read from a money text (the sign already gone).
std::string MoneyText(double value)
{
    // Single precision holds 7 significant digits: from ten million up the
    // decimal form would need an exponent, so the whole dollars are written.
    if (value < 1e7) {
        float x = float(value);
        std::string text = DecimalText(double(x), 7);
        if (NumberValue(text) < 1e7) {
            if (text.find('.') == std::string::npos) text += ".";
            text += "00";
            text.erase(text.find('.') + 3);  // cents cut, not rounded
            return GroupThousands(text);
        }
        value = NumberValue(text);  // rounded up to ten million
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::floor(value));
    return GroupThousands(std::string(buffer) + ".00");
}

}  // namespace

int16_t RandomWhole(int16_t n)
{
    double u = RandomUniform();
    int32_t k = 1 + int32_t(std::floor(double(n) * u));
    // A uniform number a hair below 1 must not round up to n + 1.
    if (n >= 1 && k > n) k = n;
    if (k < 1) k = 1;
    return int16_t(k);
}

double RandomUniform() { return Platform().random->NextUniform(); }

void FormatMoney(std::string& text) { text = MoneyText(NumberValue(NumberCharacters(text))); }

std::string FormatMoney(int32_t amount)
{
    // The amount as a number is written, then read back as a money text.
    std::string text = std::to_string(amount);
    FormatMoney(text);
    return text;
}

std::string FormatMoneyOf(float amount)
{
    std::string text = DecimalText(double(amount), 7);
    FormatMoney(text);
    return text;
}

void CleanNumber(std::string& text) { text = DecimalText(NumberValue(NumberCharacters(text)), 16); }

double CleanValue(const std::string& text)
{
    std::string clean = text;
    CleanNumber(clean);
    return NumberValue(clean);
}

int32_t RoundHalfEven(double value)
{
    if (std::isnan(value)) return 0;
    // The default rounding mode takes halves to the even number.
    double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

int32_t AddMoney(int32_t amount, int64_t change)
{
    int64_t sum = int64_t(amount) + change;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int32_t(sum);
}

std::string StatusText()
{
    return "`[" + std::to_string(session.minutesLeft) + " Left/Cash $" + FormatMoney(game.cash) + "]`";
}

ParsedTicket ParseTicket(const std::string& ticket)
{
    std::string text = ticket;
    if (text.size() < 16) text.resize(16, ' ');
    ParsedTicket parsed;
    parsed.stake = text.substr(0, 7);
    CleanNumber(parsed.stake);
    parsed.kind = text[7];
    auto horse = [&](size_t position) -> int16_t {
        char c = text[position - 1];
        return (c >= '0' && c <= '9') ? int16_t(c - '0') : int16_t(0);
    };
    parsed.horse1 = horse(12);
    parsed.horse2 = horse(14);
    parsed.horse3 = horse(16);
    return parsed;
}

std::string SystemDateText()
{
    DateTime now = Platform().clock->Now();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", now.month, now.day, now.year);
    return buffer;
}

std::string SystemTimeText()
{
    DateTime now = Platform().clock->Now();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    return buffer;
}

int64_t NetWorth() { return int64_t(game.cash) - int64_t(game.loan) + int64_t(game.savings); }
