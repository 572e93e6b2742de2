// Player records of VELVA.USR built byte by byte from their fields, and
// read back into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StoredPlayer {
    std::string name;  // without the padding
    int32_t day = 0, cash = 0, loan = 0, savings = 0;
    int16_t plays = 0;
    bool operator==(const StoredPlayer&) const = default;
};

inline void PutBytes(std::string& out, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) out += char((value >> (8 * i)) & 0xFF);
}

inline uint32_t GetBytes(const std::string& in, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
    return value;
}

// 68 bytes: the name padded to 50, then day, cash, loan, savings (32-bit) and plays (16-bit).
inline std::string RecordBytes(const StoredPlayer& p)
{
    std::string out = p.name.substr(0, 50);
    out.resize(50, ' ');
    PutBytes(out, uint32_t(p.day), 4);
    PutBytes(out, uint32_t(p.cash), 4);
    PutBytes(out, uint32_t(p.loan), 4);
    PutBytes(out, uint32_t(p.savings), 4);
    PutBytes(out, uint16_t(p.plays), 2);
    return out;
}

inline std::vector<StoredPlayer> RecordsOf(const std::string& file)
{
    std::vector<StoredPlayer> records;
    for (size_t at = 0; at + 68 <= file.size(); at += 68) {
        StoredPlayer p;
        p.name = file.substr(at, 50);
        while (!p.name.empty() && p.name.back() == ' ') p.name.pop_back();
        p.day = int32_t(GetBytes(file, at + 50, 4));
        p.cash = int32_t(GetBytes(file, at + 54, 4));
        p.loan = int32_t(GetBytes(file, at + 58, 4));
        p.savings = int32_t(GetBytes(file, at + 62, 4));
        p.plays = int16_t(GetBytes(file, at + 66, 2));
        records.push_back(p);
    }
    return records;
}
