/*
 * Moves fixed-width fields between a binary record and the session by way of RecordField tables.
 * ReadRecord fetches one record and ReadFields passes slices of it to the rows chosen by the use
 * bits; WriteFields puts new bytes into that same string, and WriteRecord stores it at its old
 * position. Keeping the string between the two is what preserves bytes that no row writes.
 */
#include "kit/dropfiles/drop_record.h"

#include "platform/failure.h"
#include "platform/services.h"

namespace {
constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kBadRecordNumber = 63;
}  // namespace

std::string ReadRecord(Text path, int32_t number, size_t length)
{
    if (number < 1) throw RuntimeFailure(kBadRecordNumber, 0, "bad record number in " + path);
    std::string record = Platform().files->ReadAt(path, int64_t(number - 1) * int64_t(length), length);
    // Gives every field its full width even from a short file, so the slices and Int16At stay
    // within the record.
    record.resize(length, '\0');
    return record;
}

// The position comes from the record's own size, so it must still have its full length: record 3
// of 400 bytes goes to offset 800.
void WriteRecord(Text path, int32_t number, const std::string& record)
{
    if (number < 1) throw RuntimeFailure(kBadRecordNumber, 0, "bad record number in " + path);
    Platform().files->WriteAt(path, int64_t(number - 1) * int64_t(record.size()), record);
}

void ReadFields(Text record, const RecordField* fields, size_t count, unsigned use)
{
    for (size_t i = 0; i < count; ++i)
        if ((fields[i].uses & use) && fields[i].read)
            fields[i].read(record.substr(size_t(fields[i].offset), size_t(fields[i].width)));
}

void WriteFields(std::string& record, const RecordField* fields, size_t count, unsigned use)
{
    for (size_t i = 0; i < count; ++i) {
        if (!(fields[i].uses & use) || !fields[i].write) continue;
        std::string bytes = fields[i].write();
        bytes.resize(size_t(fields[i].width), ' ');
        // The replaced part has exactly the field's width, so later offsets do not shift.
        record.replace(size_t(fields[i].offset), bytes.size(), bytes);
    }
}

int16_t Int16At(Text bytes)
{
    // Going through uint8_t keeps a high byte from spreading its sign: FE FF gives 0xFFFE, which
    // is -2.
    return int16_t(uint16_t(uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8)));
}

int32_t Int32At(Text bytes)
{
    uint32_t value = 0;
    // Starts from the last byte, the most significant one.
    for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[size_t(i)]);
    return int32_t(value);
}

std::string Int16Bytes(int64_t value)
{
    // Higher bits are dropped without an error: 65537 is stored as 1.
    uint16_t low = uint16_t(uint64_t(value) & 0xFFFF);
    return std::string{char(low & 0xFF), char(low >> 8)};
}

std::string Int32Bytes(int32_t value)
{
    uint32_t bits = uint32_t(value);
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) bytes[i] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

std::string ByteOf(int64_t value)
{
    if (value < 0 || value > 255) throw RuntimeFailure(kIllegalFunctionCall, 0, "value does not fit in a byte");
    return std::string(1, char(value));
}

std::string NulsToBlanks(Text bytes)
{
    std::string text = bytes;
    for (char& c : text)
        if (c == '\0') c = ' ';
    return Trim(text);
}

int16_t OnOffFlag(Text bytes) { return bytes == "-1" ? int16_t(-1) : int16_t(0); }

std::string OnOffText(int16_t flag)
{
    std::string text = DecimalWithBlank(flag);
    return Right(text, 2);
}
