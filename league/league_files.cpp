// The league's two signed file formats and its key files, each written and
// read here only. Both formats are lines ended by LF: a first line naming
// the format and its version, "key value" lines in a fixed order, "end",
// then "signature" and the Ed25519 signature (hex) of every byte before it.
// A name is the last field of its line, so it may hold blanks.
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "league/league.h"

namespace {

const std::string kScoreHead = "VELVANE-LEAGUE-SCORES 1";
const std::string kLeagueHead = "VELVANE-LEAGUE-BOARD 1";
const std::string kSecretHead = "VELVANE-LEAGUE-PRIVATE-KEY 1";
// Leaves room to spare: a row with a ten-digit amount, a date, a four-digit board and a 50-byte
// name takes 81 bytes.
constexpr size_t kMostLineBytes = 200;
constexpr size_t kMostScores = 10;
constexpr int64_t kMostAmount = 2147483647;

void NeedSodium()
{
    // sodium_init may be called again and again; it gives 1 once the library is running, so only a
    // negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("the signature library cannot start");
}

// The value of a hex digit, -1 for anything else.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length must match exactly, so a key or signature that is cut short or too long is refused
// before a digit is read. Digits may be in either case.
std::optional<std::string> BytesOfHex(const std::string& hex, size_t bytes)
{
    if (hex.size() != bytes * 2) return std::nullopt;
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out[i] = char(high << 4 | low);
    }
    return out;
}

std::string SignatureOf(const std::string& signedPart, const std::string& seed)
{
    NeedSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    // libsodium takes a bare pointer and reads a fixed number of bytes from it, so the seed's
    // length has to be checked before the call.
    if (seed.size() != crypto_sign_SEEDBYTES) throw std::runtime_error("the private key is not a key");
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signedPart.data()),
                         signedPart.size(), sk);
    // The expanded secret key is needed for this one signature only and is wiped before the stack
    // space is used again.
    sodium_memzero(sk, sizeof sk);
    return HexOf(std::string(reinterpret_cast<const char*>(signature), sizeof signature));
}

std::string Signed(const std::string& body, const std::string& seed)
{
    // The end line is part of what is signed and the signature line is not. SignedPart cuts a
    // received file at the same place, so the two must change together.
    const std::string signedPart = body + "end\n";
    return signedPart + "signature " + SignatureOf(signedPart, seed) + "\n";
}

// The lines of a file up to "end", and its signature, checked for shape.
class Reader {
public:
    // Splits the whole file at once. problem must be empty on entry, because an empty problem is
    // what Ok() takes as success; both parsers clear it first.
    Reader(const std::string& bytes, std::string& problem) : problem_(problem)
    {
        if (bytes.size() > kMostLeagueFileBytes) {
            Fail("larger than " + std::to_string(kMostLeagueFileBytes) + " bytes");
            return;
        }
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find('\n', start);
            if (end == std::string::npos) {
                Fail("the last line is not ended");
                return;
            }
            if (end - start > kMostLineBytes) {
                Fail("a line is longer than " + std::to_string(kMostLineBytes) + " bytes");
                return;
            }
            lines_.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
    }
    bool Ok() const { return problem_.empty(); }
    bool Fail(const std::string& why)
    {
        // The first reason is kept: later steps fail as a consequence of it and would otherwise
        // hide the cause.
        if (problem_.empty()) problem_ = why;
        return false;
    }
    // The value of the next line when it is "key value"; moves past it.
    std::optional<std::string> Take(const std::string& key)
    {
        // After a failure this gives nothing, so a parser can ask for several lines in a row and
        // test Ok() once, and its loops over repeated lines end.
        if (!Ok() || next_ >= lines_.size()) return std::nullopt;
        const std::string& line = lines_[next_];
        // The blank is compared along with the key, so a longer word that merely begins with the
        // key does not match. A line that does not match stays in place for the next Take.
        if (line.compare(0, key.size() + 1, key + " ") != 0) return std::nullopt;
        ++next_;
        return line.substr(key.size() + 1);
    }
    // A missing line gives "" as well as the failure, so the caller's conversions still run on a
    // valid string before it looks at Ok().
    std::string Need(const std::string& key)
    {
        std::optional<std::string> value = Take(key);
        if (!value) Fail("no " + key + " line where one belongs");
        return value.value_or("");
    }
    bool Head(const std::string& head)
    {
        if (!Ok()) return false;
        if (lines_.empty() || lines_[0] != head) return Fail("not a file of this kind and version");
        next_ = 1;
        return true;
    }
    // "end", then the signature line, then nothing.
    bool End()
    {
        if (!Ok()) return false;
        // Whatever the Take calls left unread stops here: an unknown key, a line out of order or
        // one repeated too often.
        if (next_ >= lines_.size() || lines_[next_] != "end") return Fail("a line that does not belong, or no end line");
        // The end line and one more must be exactly what is left, which also makes the index next_
        // + 1 below valid.
        if (next_ + 2 != lines_.size()) return Fail("no signature line after the end line");
        const std::string& last = lines_[next_ + 1];
        // Ten is the length of "signature " with its blank. Only the shape is tested; whether the
        // signature matches is for VerifySigned to say.
        if (last.compare(0, 10, "signature ") != 0 || !BytesOfHex(last.substr(10), crypto_sign_BYTES))
            return Fail("the signature line is damaged");
        return true;
    }

private:
    std::string& problem_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// The fields of "a b c rest of the line": count leading words, then the rest (a name).
std::optional<std::vector<std::string>> Fields(const std::string& value, size_t words)
{
    // With words = 2, "500 12-25-2026 Ann Lee" gives "500", "12-25-2026" and "Ann Lee". A result
    // has words + 1 entries, so callers may index up to words.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < words; ++i) {
        const size_t blank = value.find(' ', start);
        // A blank at the very start of a word means an empty word, so two blanks in a row between
        // leading words are refused.
        if (blank == std::string::npos || blank == start) return std::nullopt;
        fields.push_back(value.substr(start, blank - start));
        start = blank + 1;
    }
    fields.push_back(value.substr(start));
    return fields;
}

std::optional<int64_t> Number(const std::string& text, int64_t most)
{
    // Fifteen digits fit an int64_t, so std::stoll cannot overflow, and a 14-digit yyyymmddhhmmss
    // sequence passes. Leading zeros are refused, which leaves one way to write each number; "0"
    // itself is accepted.
    if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    const int64_t value = std::stoll(text);
    if (value > most) return std::nullopt;
    return value;
}

std::optional<int> Board(const std::string& text)
{
    const std::optional<int64_t> number = Number(text, kMostBoardNumber);
    if (!number || *number < 1) return std::nullopt;
    return int(*number);
}

// mm-dd-yyyy
bool IsDate(const std::string& text)
{
    // Only the shape is tested here, not whether the month and day exist.
    if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// A name field: something is left once it is cleaned.
std::optional<std::string> Name(const std::string& text)
{
    const std::string name = CleanLeagueName(text);
    if (name.empty()) return std::nullopt;
    return name;
}

std::string SignedPart(const std::string& bytes)
{
    // The last "end" line followed by a signature line, found going forward:
    // a search from the back compares at every byte, this one at each 'e'.
    static const std::string kMark = "end\nsignature ";
    size_t last = std::string::npos;
    for (size_t at = bytes.find(kMark); at != std::string::npos; at = bytes.find(kMark, at + 1)) last = at;
    // The 4 keeps "end" and its LF, which Signed puts under the signature, and drops the signature
    // line. Without the mark the result is empty, which VerifySigned refuses.
    return last == std::string::npos ? "" : bytes.substr(0, last + 4);
}

}  // namespace

std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // As unsigned char a byte is 0 to 255, so both halves index the 16 digits; 0x4f gives '4' and
    // 'f'. A signed char could give a negative index.
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

std::string CleanLeagueName(const std::string& name)
{
    std::string kept;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes of 128 and above are kept, so names with accented letters survive; the unsigned
        // value keeps them from reading as negative and being dropped.
        if (byte >= 32 && byte != 127) kept += c == '"' ? '\'' : c;
    }
    // Trimming comes after the control characters are gone, so a blank that stood behind one of
    // them at the edge is removed as well.
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    // The limit counts bytes, not characters.
    return kept.substr(0, 50);
}

LeagueKeyPair NewLeagueKeyPair()
{
    NeedSodium();
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(pk, sk, seed);
    // Only the seed is kept as the secret, since SignatureOf derives the full signing key from it
    // each time. The local copies are wiped below; the seed in the returned pair is the caller's
    // to look after.
    LeagueKeyPair pair;
    pair.publicKey.assign(reinterpret_cast<const char*>(pk), sizeof pk);
    pair.seed.assign(reinterpret_cast<const char*>(seed), sizeof seed);
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(seed, sizeof seed);
    return pair;
}

std::string PrivateKeyFileText(const LeagueKeyPair& pair)
{
    return kSecretHead + "\n" + HexOf(pair.seed) + "\n";
}

std::string PublicKeyOf(const std::string& seed)
{
    NeedSodium();
    if (seed.size() != crypto_sign_SEEDBYTES) throw std::runtime_error("the private key is not a key");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(sk, sizeof sk);
    return std::string(reinterpret_cast<const char*>(pk), sizeof pk);
}

std::string PublicKeyFileText(const std::string& publicKey) { return HexOf(publicKey) + "\n"; }

std::optional<std::string> ParsePrivateKeyFile(const std::string& text)
{
    const std::string head = kSecretHead + "\n";
    // The head line must end in a bare LF. Line ends after the hex digits are forgiven, so a CR is
    // accepted there but not here.
    if (text.compare(0, head.size(), head) != 0) return std::nullopt;
    std::string hex = text.substr(head.size());
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    return BytesOfHex(hex, crypto_sign_SEEDBYTES);
}

std::optional<std::string> ParsePublicKey(const std::string& text)
{
    // Line ends and blanks are dropped at the back only; anything before the digits makes the
    // length wrong. ParseMembers passes its key field through here too.
    std::string hex = text;
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    return BytesOfHex(hex, crypto_sign_PUBLICKEYBYTES);
}

bool VerifySigned(const std::string& bytes, const std::string& publicKey)
{
    NeedSodium();
    // Works on the raw bytes and not on parsed values, so both formats share it. It does not check
    // the layout, which is the parsers' part, so a received file needs both calls.
    const std::string signedPart = SignedPart(bytes);
    if (signedPart.empty() || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    std::string hex = bytes.substr(signedPart.size() + 10);
    // One LF is taken off. Anything else after the digits makes the text differ from the exact
    // length or alphabet BytesOfHex asks for, and the file is refused.
    if (!hex.empty() && hex.back() == '\n') hex.pop_back();
    const std::optional<std::string> signature = BytesOfHex(hex, crypto_sign_BYTES);
    if (!signature) return false;
    // libsodium gives 0 for a valid signature, hence the comparison.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::string EncodeScoreFile(const ScoreFile& file, const std::string& seed)
{
    // The lines must stand in the order in which ParseScoreFile asks for them. Names are written
    // as given, so they must hold no line feed and must not be empty once cleaned, or the file
    // will not parse.
    std::string body = kScoreHead + "\n";
    body += "league " + file.league + "\n";
    body += "board " + std::to_string(file.board) + "\n";
    body += "bbs " + file.bbs + "\n";
    body += "month " + MonthText(file.month) + "\n";
    body += "sequence " + std::to_string(file.sequence) + "\n";
    // Scores past the tenth are left out without notice, as the parser refuses an eleventh. The
    // list has to come highest first for the best ten to be the ones kept.
    for (size_t i = 0; i < file.scores.size() && i < kMostScores; ++i) {
        const LeagueScore& score = file.scores[i];
        body += "score " + std::to_string(score.amount) + " " + score.date + " " + score.name + "\n";
    }
    return Signed(body, seed);
}

std::optional<ScoreFile> ParseScoreFile(const std::string& bytes, std::string& problem)
{
    problem.clear();
    Reader in(bytes, problem);
    if (!in.Head(kScoreHead)) return std::nullopt;
    ScoreFile file;
    // Each Need moves on by one line, so these stay separate statements in the file's order; as
    // arguments of one call their order would not be fixed.
    const std::optional<std::string> league = Name(in.Need("league"));
    const std::optional<int> board = Board(in.Need("board"));
    const std::optional<std::string> bbs = Name(in.Need("bbs"));
    const std::optional<LeagueMonth> month = ParseMonthText(in.Need("month"));
    const std::optional<int64_t> sequence = Number(in.Need("sequence"), int64_t(1) << 50);
    // A missing line is reported before any bad value, since the "" it yields would otherwise be
    // blamed on the field's content.
    if (!in.Ok()) return std::nullopt;
    if (!league || !board || !bbs || !month || !sequence) {
        in.Fail(!league ? "the league name is empty"
                : !board ? "the board number is not 1 to 9999"
                : !bbs   ? "the BBS name is empty"
                : !month ? "the month is not YYYY-MM"
                         : "the sequence number is not a number");
        return std::nullopt;
    }
    file.league = *league;
    file.board = *board;
    file.bbs = *bbs;
    file.month = *month;
    file.sequence = *sequence;
    // Ends at the first line that is not a score, which may be at once: a list without scores is
    // valid. End() then judges that line.
    while (std::optional<std::string> line = in.Take("score")) {
        const std::optional<std::vector<std::string>> fields = Fields(*line, 2);
        const std::optional<int64_t> amount = fields ? Number((*fields)[0], kMostAmount) : std::nullopt;
        const std::optional<std::string> name = fields ? Name((*fields)[2]) : std::nullopt;
        // amount is set only when fields is, so testing it first lets the date be read from fields
        // without another check.
        if (!amount || !IsDate((*fields)[1]) || !name) {
            in.Fail("a score line is not amount, date mm-dd-yyyy and name");
            return std::nullopt;
        }
        // Tested before the score is added, so ten pass and the eleventh refuses the whole file
        // instead of being cut off.
        if (file.scores.size() == kMostScores) {
            in.Fail("more than ten scores");
            return std::nullopt;
        }
        file.scores.push_back({*amount, (*fields)[1], *name});
    }
    if (!in.End()) return std::nullopt;
    return file;
}

std::string EncodeLeagueFile(const LeagueFile& file, const std::string& seed)
{
    std::string body = kLeagueHead + "\n";
    body += "league " + file.league + "\n";
    body += "month " + MonthText(file.month) + "\n";
    body += "sequence " + std::to_string(file.sequence) + "\n";
    body += "written " + file.written + "\n";
    // Board names come once here and rows carry only the number; BoardName joins the two again.
    for (const auto& [number, name] : file.boards) body += "bbs " + std::to_string(number) + " " + name + "\n";
    for (const LeagueRow& row : file.rows)
        body += "row " + std::to_string(row.amount) + " " + row.date + " " + std::to_string(row.board) + " " +
                row.name + "\n";
    // Without a winner of last month the line is left out, and the parser gives an empty
    // lastWinner.
    if (file.lastWinner) {
        const LeagueWinner& w = *file.lastWinner;
        body += "winner " + MonthText(w.month) + " " + std::to_string(w.amount) + " " + std::to_string(w.board) + " " +
                w.name + "\n";
    }
    return Signed(body, seed);
}

std::optional<LeagueFile> ParseLeagueFile(const std::string& bytes, std::string& problem)
{
    problem.clear();
    Reader in(bytes, problem);
    if (!in.Head(kLeagueHead)) return std::nullopt;
    LeagueFile file;
    const std::optional<std::string> league = Name(in.Need("league"));
    const std::optional<LeagueMonth> month = ParseMonthText(in.Need("month"));
    const std::optional<int64_t> sequence = Number(in.Need("sequence"), int64_t(1) << 50);
    // The line has to be there, but its text is only cleaned, not checked as a date and time, so
    // it is for showing and not for comparing.
    file.written = CleanLeagueName(in.Need("written"));
    if (!in.Ok()) return std::nullopt;
    if (!league || !month || !sequence) {
        in.Fail(!league ? "the league name is empty" : !month ? "the month is not YYYY-MM" : "the sequence number is not a number");
        return std::nullopt;
    }
    file.league = *league;
    file.month = *month;
    file.sequence = *sequence;
    while (std::optional<std::string> line = in.Take("bbs")) {
        const std::optional<std::vector<std::string>> fields = Fields(*line, 1);
        const std::optional<int> board = fields ? Board((*fields)[0]) : std::nullopt;
        const std::optional<std::string> name = fields ? Name((*fields)[1]) : std::nullopt;
        // The size is tested before adding, so 21 boards pass: twenty rows can name twenty boards
        // and the winner line one more.
        if (!board || !name || file.boards.size() > kLeagueRows) {
            in.Fail("a bbs line is not a board number and a name, or there are too many");
            return std::nullopt;
        }
        file.boards.push_back({*board, *name});
    }
    while (std::optional<std::string> line = in.Take("row")) {
        const std::optional<std::vector<std::string>> fields = Fields(*line, 3);
        const std::optional<int64_t> amount = fields ? Number((*fields)[0], kMostAmount) : std::nullopt;
        const std::optional<int> board = fields ? Board((*fields)[2]) : std::nullopt;
        const std::optional<std::string> name = fields ? Name((*fields)[3]) : std::nullopt;
        // The board number is checked for range only, not against the bbs lines, so a row's board
        // may have no name in the file.
        if (!amount || !IsDate((*fields)[1]) || !board || !name || file.rows.size() == kLeagueRows) {
            in.Fail("a row is not amount, date, board and name, or there are more than twenty");
            return std::nullopt;
        }
        file.rows.push_back({*amount, (*fields)[1], *board, *name});
    }
    // Taken at most once: a second winner line is left unread and makes End() fail.
    if (std::optional<std::string> line = in.Take("winner")) {
        const std::optional<std::vector<std::string>> fields = Fields(*line, 3);
        const std::optional<LeagueMonth> won = fields ? ParseMonthText((*fields)[0]) : std::nullopt;
        const std::optional<int64_t> amount = fields ? Number((*fields)[1], kMostAmount) : std::nullopt;
        const std::optional<int> board = fields ? Board((*fields)[2]) : std::nullopt;
        const std::optional<std::string> name = fields ? Name((*fields)[3]) : std::nullopt;
        if (!won || !amount || !board || !name) {
            in.Fail("the winner line is not month, amount, board and name");
            return std::nullopt;
        }
        file.lastWinner = LeagueWinner{*won, *amount, *board, *name};
    }
    if (!in.End()) return std::nullopt;
    return file;
}

std::string BoardName(const LeagueFile& file, int board)
{
    // The first entry wins if a number is listed twice, which the parser does not rule out.
    for (const auto& [number, name] : file.boards)
        if (number == board) return name;
    return "";
}
