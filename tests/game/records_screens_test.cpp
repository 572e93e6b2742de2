// The six screen files as shipped: each ends with the end-of-file mark,
// fits the caller's 23-row screen without scrolling, and leaves free every
// cell the game writes into. And the title screen as the game draws it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "records_support.h"
#include "support/harness.h"

namespace {

// A run of cells the game writes over.
struct Field {
    // Rows and columns count from 1, as TextScreen::Cell is addressed here. A field covers col up
    // to col + width - 1: a lane of {row, 5, 76} runs from column 5 to column 80, the right edge.
    int row, col, width;
    // Lifts only the check for a black background. The cells must still hold blanks.
    bool anyBackground = false;  // the game paints these cells' background itself
};

// With no mark, find gives npos and substr returns the whole text, so a file without one is still
// drawn and the missing mark has to be caught by a separate check.
std::string ArtOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

// The default of 25 rows leaves two spare rows under the caller's 23, so art that is too long
// shows up as a difference between the two heights.
TextScreen Drawn(const std::string& file, int rows = 25)
{
    TextScreen screen(rows);
    screen.Write(ArtOf(ShippedScreen(file)));
    return screen;
}

std::vector<Field> RaceCardFields()
{
    std::vector<Field> fields;
    // Nine entries in three columns: k = 0 to 3 at column 11, k = 4 to 7 at column 36, and k = 8
    // alone at the top of column 61. The two arrays are read in step, so they must keep the same
    // length and order.
    const int rows[] = {2, 7, 12, 17, 2, 7, 12, 17, 2};
    const int cols[] = {11, 11, 11, 11, 36, 36, 36, 36, 61};
    for (int k = 0; k < 9; ++k) {
        fields.push_back({rows[k], cols[k], 15});     // the name
        fields.push_back({rows[k] + 1, cols[k], 5});  // the odds
    }
    fields.push_back({6, 69, 3});  // race number
    fields.push_back({7, 70, 5});  // distance word
    fields.push_back({8, 69, 6});  // picks
    // Ten lines on rows 11 to 20, columns 59 to 77.
    for (int i = 1; i <= 10; ++i) fields.push_back({i + 10, 59, 19, true});
    return fields;
}

std::vector<Field> TrackFields()
{
    std::vector<Field> fields = {{1, 2, 35, true}, {1, 53, 16, true}, {1, 69, 6, true}};
    // Lanes lie two rows apart: horse 1 on row 4, horse 9 on row 20. The rows between them are not
    // checked, so the art may use those.
    for (int horse = 1; horse <= 9; ++horse) fields.push_back({2 * horse + 2, 5, 76});  // the lanes
    return fields;
}

std::vector<Field> ResultsFields()
{
    std::vector<Field> fields = {{2, 65, 3}, {3, 66, 11}, {7, 4, 5}, {7, 12, 5}, {9, 12, 5},
                                 {7, 62, 4}, {9, 62, 4},  {11, 62, 6}};
    // The three finishing rows share one layout, two rows apart; the fields that differ from row
    // to row are in the list above.
    for (int row : {7, 9, 11}) {
        fields.push_back({row, 20, 5});
        fields.push_back({row, 27, 2});
        fields.push_back({row, 32, 4});
        fields.push_back({row, 39, 15});
    }
    // Two blocks side by side on five rows. From column 6 the fields cover 6 to 21 and 24 to 34;
    // from column 44 they cover 44 to 59 and 62 to 72.
    for (int row = 15; row <= 19; ++row) {
        for (int col : {6, 44}) {
            fields.push_back({row, col, 16});
            fields.push_back({row, col + 18, 11});
        }
    }
    return fields;
}

}  // namespace

TEST(RecordsScreens, EachFitsTheCallersScreenLeavesItsFieldsFreeAndEndsWithTheMark)
{
    struct Case {
        std::string file;
        std::vector<Field> fields;
    };
    const std::vector<Case> cases = {
        {"SCR0236.RES", {{15, 2, 78}, {16, 2, 78}}},
        {"SCR0238.RES", {{8, 40, 41}}},
        {"SCR0239.RES", RaceCardFields()},
        {"SCR0240.RES", TrackFields()},
        {"SCR0241.RES", ResultsFields()},
    };
    for (const Case& c : cases) {
        std::string bytes = ShippedScreen(c.file);
        // Stops the test here, because back() on an empty string is undefined.
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(bytes.back(), '\x1a') << c.file;
        // The first mark must also be the last byte. An earlier one would make ArtOf cut the art
        // short.
        EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 1) << c.file;
        // Drawn on the caller's 23 rows it must not scroll: the same as on a taller screen.
        TextScreen screen = Drawn(c.file);
        TextScreen callers = Drawn(c.file, 23);
        // A scroll on 23 rows moves the lines up, while the taller screen still has room, so the
        // rows would no longer match.
        for (int row = 1; row <= 23; ++row) EXPECT_EQ(callers.RowText(row), screen.RowText(row)) << c.file << row;
        // Row 22 takes the game's prompts (the race has none), row 23 the kit's.
        EXPECT_EQ(RowOf(screen, 23), "") << c.file;
        if (c.file != "SCR0240.RES") {
            EXPECT_EQ(RowOf(screen, 22), "") << c.file;
        }
        for (const Field& f : c.fields) {
            for (int col = f.col; col < f.col + f.width; ++col) {
                ScreenCell cell = screen.Cell(f.row, col);
                EXPECT_EQ(cell.ch, ' ') << c.file << " " << f.row << "," << col;
                // Bits 4 to 6 of a text attribute are the background colour, and 0 is black. A
                // coloured cell would look empty but leave a patch around what the game writes
                // there.
                if (!f.anyBackground) {
                    EXPECT_EQ(cell.attr & 0x70, 0) << c.file << " " << f.row << "," << col;
                }
            }
        }
    }
}

TEST(RecordsScreens, TheAtmShowsItsSevenKeys)
{
    TextScreen screen = Drawn("SCR0238.RES");
    const char* keys[][2] = {{"C", "Cash Advance"},       {"P", "Payment on Loan"},  {"L", "Loan Balance"},
                             {"D", "Deposit to Savings"}, {"W", "Withdraw Savings"}, {"S", "Savings Balance"},
                             {"Q", "Quit the ATM"}};
    for (const auto& key : keys) {
        bool shown = false;
        // Rows are searched one at a time, so a label broken over two rows does not count.
        for (int row = 1; row <= 21; ++row) {
            std::string text = screen.RowText(row);
            size_t label = text.find(key[1]);
            if (label != std::string::npos && text.rfind(key[0], label) != std::string::npos) shown = true;
        }
        EXPECT_TRUE(shown) << key[0] << " " << key[1];
    }
}

TEST(RecordsScreens, TheInstructionsAreColouredTextOfTwoPages)
{
    std::string text = ArtOf(ShippedScreen("SCR0237.RES"));
    ASSERT_EQ(ShippedScreen("SCR0237.RES").back(), '\x1a');
    std::vector<std::string> lines;
    // Empty lines are kept as empty strings, so they count towards the page length. Text after the
    // last CR LF fails the test instead of being dropped.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // A page is 21 lines; the second one ends before a further pause.
    EXPECT_GT(lines.size(), 21u);
    EXPECT_LT(lines.size(), 42u);
    for (const std::string& line : lines) {
        size_t visible = 0;
        // Counts the characters that take up a column. For ESC[1;33mWin the scan jumps from the
        // ESC to the m at index 6, the loop steps on to W, and visible ends at 3. An ESC that ends
        // the line is caught by the two assertions.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\x1b') {
                size_t end = line.find_first_not_of("0123456789;", i + 2);
                ASSERT_EQ(line[i + 1], '[') << line;
                ASSERT_NE(end, std::string::npos) << line;
                EXPECT_EQ(line[end], 'm') << "only colours, no cursor movement: " << line;
                i = end;
            } else {
                ++visible;
            }
        }
        // 80 would wrap and leave an empty line under it.
        EXPECT_LE(visible, 79u) << line;
    }
    for (const char* kind : {"Win", "Place", "Show", "Quinella", "Exacta", "Trifecta"})
        EXPECT_NE(text.find(kind), std::string::npos) << kind;
}

TEST(RecordsVersionScreen, DrawsTheTitleTheCentredLinesAndBlanksItsCellOnceTheRacesAreRun)
{
    // Races 10 and 11 stand on either side of the point where the cell at row 20, column 44 goes
    // blank.
    for (int16_t race : {1, 10, 11}) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("SCR0236.RES", ShippedScreen("SCR0236.RES"));
        game.raceNumber = race;
        ASSERT_EQ(door.Run([] { ShowVersionScreen(); }), -1);
        TextScreen screen = door.CallerScreen();
        TextScreen title = Drawn("SCR0236.RES");
        for (int row = 1; row <= 21; ++row) {
            // These three rows are where the game changes the shipped art; they have their own
            // checks below.
            if (row == 15 || row == 16 || row == 20) continue;
            EXPECT_EQ(screen.RowText(row), title.RowText(row)) << "race " << race << " row " << row;
        }
        EXPECT_EQ(screen.RowText(15).substr(33, 12), "Version 1.01");
        std::string notice = RowOf(screen, 16);
        // The double vertical bar of the frame (0xBA in CP437) is skipped along with the blanks,
        // leaving the two ends of the notice itself.
        size_t first = notice.find_first_not_of(" \xba", 0);
        size_t last = notice.find_last_not_of(" \xba");
        ASSERT_NE(first, std::string::npos);
        // The index counts from 0. The version line fits the same formula: 12 characters give (80
        // - 12) / 2 - 1 = 33.
        EXPECT_EQ(first, (80 - (last - first + 1)) / 2 - 1) << notice;
        EXPECT_EQ(screen.Cell(20, 44).ch, race >= 11 ? ' ' : title.Cell(20, 44).ch) << race;
        // Without this, a title with nothing in that cell would pass the check for race 11 by
        // itself.
        EXPECT_NE(title.Cell(20, 44).ch, ' ');
    }
}
