// Binary drop-file records: fixed-width fields at byte offsets, read and
// written back in place as random-access records are.
#pragma once

#include <cstdint>
#include <string>

#include "kit/dropfiles/drop_text.h"

// One field of a binary record: what reading its bytes does, and the bytes
// written back in its place (nullptr: the field is kept as read). uses says
// which readers and writers take part in the row (the Use bits below).
struct RecordField {
    int16_t offset;
    int16_t width;
    void (*read)(Text bytes);
    std::string (*write)();
    unsigned uses;
};

namespace Use {
constexpr unsigned ReadPcboard = 1;   // read by the PCBOARD.SYS reader
constexpr unsigned ReadUsersSys = 2;  // read by the USERS.SYS reader
constexpr unsigned WritePcboard = 4;
constexpr unsigned WriteUsersSys = 8;
constexpr unsigned Both = ReadPcboard | ReadUsersSys | WritePcboard | WriteUsersSys;
}  // namespace Use

// Record number (1-based) of length bytes; a record that reaches past the end
// of the file reads as if padded with NULs. Record numbers below 1 are a
// run-time failure.
std::string ReadRecord(Text path, int32_t number, size_t length);
void WriteRecord(Text path, int32_t number, const std::string& record);

void ReadFields(Text record, const RecordField* fields, size_t count, unsigned use);
// Stores each written field, space-padded or cut to its width.
void WriteFields(std::string& record, const RecordField* fields, size_t count, unsigned use);

template <size_t N>
void ReadFields(Text record, const RecordField (&fields)[N], unsigned use) { ReadFields(record, fields, N, use); }
template <size_t N>
void WriteFields(std::string& record, const RecordField (&fields)[N], unsigned use)
{
    WriteFields(record, fields, N, use);
}

// Little-endian fields.
int16_t Int16At(Text bytes);
int32_t Int32At(Text bytes);
std::string Int16Bytes(int64_t value);  // the low 16 bits
std::string Int32Bytes(int32_t value);
// A byte used as a number; values outside 0-255 cannot be stored (run-time failure).
std::string ByteOf(int64_t value);
// Text with NULs turned into blanks, then trimmed.
std::string NulsToBlanks(Text bytes);
// The two-character on/off flag: "-1" on, anything else off; written as a
// signed decimal in two characters ("-1" or " 0").
int16_t OnOffFlag(Text bytes);
std::string OnOffText(int16_t flag);
