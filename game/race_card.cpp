// The race card: the built-in horse names and the play's draw of them, each
// race's odds, picks and empty tickets, the card screen and its ticket list.
#include <array>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/prompts.h"
#include "platform/failure.h"

namespace {

// The track's horses, in the order the draw counts them.
constexpr std::array<const char*, 175> kHorseNames = {
    "The Hard Way", "RiskyChris", "Bobby's Baby", "Doubting Thomas", "Rush Skeeter",
    "Wind Chill", "Mary's Money", "DeliveryBoy", "Kathi's Web", "Serious Doubt",
    "Eliminator", "Double Puzzle", "Rock-A-Dance", "Two Badd", "Bob's Grease",
    "Red Skeleton", "ZipperHead", "Jim's Share", "V Treasure", "Pilot Light",
    "Iron Cylinder", "Swizzlestick", "Filamundo", "Storm Center", "FutileLord",
    "Faxination", "Try-Me-Now", "LottaHeart", "Adam's Rib", "Bullet Bomb",
    "Able Comfort", "Super Firm", "DoubleDip", "Sister-4-Sue", "CollegeHill",
    "Empty Net", "Yaggazuzzi", "Outtamaterial", "Stone Crab", "Dat's Suite",
    "Bolting Lava", "Movearock", "Daring Duo", "Mullis Magic", "Lucky Jazz",
    "Like-It-Lisa", "Mr. Diplomat", "My Ticket", "Odessa", "Rickshaw",
    "Starflite", "Mercury", "Duet", "Taboret", "ZZ Bottom",
    "Delta Don", "Thunderstruck", "Dad's Duster", "Go-Go-Gadget", "HowsByYou",
    "Magic Rub", "Mike's Grant", "Verkloust", "Suspicion", "Recycler",
    "House O' Cards", "Hurricane", "Hartford Sam", "Valadoretire", "Paul's Peanut",
    "Dallas Pepper", "Acres Wide", "Dumbfounded", "Bucco Bruce", "Eruption",
    "Black Diamond", "No-More-Silk", "Three O' Clubs", "Check Please", "Toledo Hustler",
    "RadioRanger", "Devil's Angel", "Suite16", "Sara's Soda", "TooMuchTrouble",
    "Izzatso", "Long Gone", "Broward Line", "Villarossa", "Last Resort",
    "Twin Tower", "DubbaShift", "Island Dance", "High Luck", "Lowland Storm",
    "Tierra Sunrise", "Sunny Bay Bee", "Lon's Legacy", "Ripongolo", "Trent Gent",
    "Sal's Surefire", "General Jim", "Doc Divine", "RapidFire", "Fall Majesty",
    "Princess Dee", "Intercepting", "Barely Ruby", "Snow Lord", "Unadvised",
    "Rocker Top", "Feeling Fine", "Poker King", "Off To Oz", "RoughCut",
    "Irish Silk", "DeeDee's Dandy", "Lady Betsy", "VonHardrock", "Awakening",
    "Do Lightning", "Royal Apollo", "Reckless", "Hunter's Run", "ChaChaChick",
    "Valkarie", "March Cruise", "Riverwalker", "Miller's Rook", "Red Again",
    "Welsh Witch", "Fair Estate", "Continental", "Clearly Maggie", "Run-2-Me",
    "Dada Deville", "Pat's Prince", "Can-U-Believe", "Radical Reach", "SearchWarrant",
    "Mista Vista", "Pappa Said", "Masokissed", "Phantom Fever", "Jo Gallant",
    "Departure", "Done-O-Dare", "Randy Road", "Jason's Ruff", "Flippant",
    "Stagecoach", "Razzmatazz", "Kay's Drifter", "Who Said", "StormFlyer",
    "Striking Lady", "Aspirations", "Tuff Start", "B.A. Winner", "Medicine Man",
    "Rojo Lobo", "Moekadda", "Jerky Boy", "Equity Capital", "Escoffier",
    "Vegas Shark", "Gibson Desert", "Gift O' Gab", "Ghost Dance", "Kaiser King",
    "Middle French", "Tugrik", "Ville-O-Nova", "Prussian Blue", "Dossier",
};

struct RaceDistance {
    int16_t furlongs;
    const char* word;
};
// Subscripted by race number less one, so race 1 runs 4 furlongs and race 10 runs 8. RunRace turns
// the furlongs into the finish column, 40 + 9 * (furlongs - 4): 40 for the shortest race, 76 for
// the longest.
constexpr std::array<RaceDistance, 10> kDistances = {{
    {4, "FOUR"}, {5, "FIVE"}, {6, "SIX"}, {7, "SEVEN"}, {8, "EIGHT"},
    {7, "SEVEN"}, {6, "SIX"}, {6, "SIX"}, {7, "SEVEN"}, {8, "EIGHT"},
}};

// Where each horse's name stands on the card; its odds go one row below.
struct CardPosition {
    int16_t row, col;
};
// Subscripted by horse number from 1, so entry 0 only fills the place of a horse that does not
// exist. Horses 1 to 4 stand in the column at 11, 5 to 8 at 36, and 9 alone at 61.
constexpr std::array<CardPosition, 10> kCardPositions = {{
    {0, 0}, {2, 11}, {7, 11}, {12, 11}, {17, 11}, {2, 36}, {7, 36}, {12, 36}, {17, 36}, {2, 61},
}};

constexpr int16_t kHorses = 9;
// Nine fresh names for each of the first nine races. The tenth race draws none: its field is the
// winners of the other nine.
constexpr int16_t kDrawnNames = 81;

const RaceDistance& DistanceOf(int16_t race)
{
    // Subscript out of range: only races 1 to 10 are run.
    if (race < 1 || race > 10) throw RuntimeFailure(9, 0, "race number out of range");
    return kDistances[size_t(race - 1)];
}

}  // namespace

int16_t RaceFurlongs(int16_t race) { return DistanceOf(race).furlongs; }

// Fills pool places 1 to 81 with an unbroken run of the built-in list, then shuffles them. As the
// run holds each list entry at most once, no name comes up twice in the first nine races.
void LoadHorseNames()
{
    // The first name is always passed over: 175 names, 81 needed.
    int16_t skip = RandomWhole(int16_t(kHorseNames.size() - kDrawnNames));
    // With a skip of 1 to 94 the run starts at subscript 1 to 94 and ends at 81 to 174, the last
    // being the list's final entry. A longer run or a shorter list would have to keep that bound.
    for (int16_t k = 1; k <= kDrawnNames; ++k) game.namePool[size_t(k)] = kHorseNames[size_t(skip + k - 1)];
    for (int16_t d = 1; d <= kDrawnNames; ++d) {
        int16_t p = RandomWhole(kDrawnNames);
        if (p != d) std::swap(game.namePool[size_t(p)], game.namePool[size_t(d)]);
    }
}

// Sets up the odds, picks and tickets of one race. SettleRace calls it after paying out, because
// clearing a ticket here gives no stake back.
void NewRace()
{
    // Gives 4, 6, 8 and so on up to 20. The swaps below only move these values about, so every
    // race has each of them exactly once. In RunRace a horse at 4:1 steps on a draw above 64 of
    // 110, one at 20:1 on a draw above 72.
    for (int16_t i = 1; i <= kHorses; ++i) game.odds[size_t(i)] = int16_t(2 * i + 2);
    for (int16_t i = 1; i <= kHorses; ++i) std::swap(game.odds[size_t(i)], game.odds[size_t(RandomWhole(kHorses))]);

    // The picks are only shown; they know nothing of the race.
    int16_t first = RandomWhole(kHorses);
    int16_t second = RandomWhole(kHorses);
    while (second == first) second = RandomWhole(kHorses);
    int16_t third = RandomWhole(kHorses);
    while (third == first || third == second) third = RandomWhole(kHorses);
    game.picks = " " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(third);

    // An empty string marks a free slot; EraseTickets refunds nothing for it.
    for (size_t slot = 1; slot <= 10; ++slot) game.tickets[slot].clear();
}

// Besides drawing the card, this sets the field's names, which RunRace reads for the winner and
// the finishers, so the card must be shown before its race is run.
void ShowRaceCard()
{
    // Looked up first, so a race number out of range throws before the screen is cleared.
    const RaceDistance& distance = DistanceOf(game.raceNumber);
    ClearScreen(0);
    SendFile(ScreenFile("SCR0239.RES"), 0);
    for (int16_t k = 1; k <= kHorses; ++k) {
        const CardPosition& at = kCardPositions[size_t(k)];
        // Race 1 takes pool places 1 to 9 and race 9 takes 73 to 81. Race 10 takes 82 to 90, where
        // RunRace has put the winners of races 1 to 9.
        game.fieldNames[size_t(k)] = game.namePool[size_t(9 * (game.raceNumber - 1) + k)];
        ShowText(game.fieldNames[size_t(k)], 15, 0, 0, 0, at.row, at.col, 0, 0, 0, 0);
        ShowText(std::to_string(game.odds[size_t(k)]) + ":1", 15, 0, 0, 0, int16_t(at.row + 1), at.col, 0, 0, 0, 0);
    }
    ShowText(" " + std::to_string(game.raceNumber), 14, 0, 0, 0, 6, 69, 0, 0, 0, 0);
    ShowText(distance.word, 14, 0, 0, 0, 7, 70, 0, 0, 0, 0);
    ShowText(game.picks, 14, 0, 0, 0, 8, 69, 0, 0, 0, 0);
    ShowTickets();
}

void ShowTicketRow(int16_t slot, const std::string& text)
{
    // Slots 1 to 10 fall on rows 11 to 20, the even ones on background 1 so that neighbouring rows
    // stand apart.
    ShowText(text, 15, int16_t(slot % 2 == 0 ? 1 : 0), 0, 0, int16_t(slot + 10), 59, 0, 0, 0, 0);
}

void ShowTickets()
{
    for (int16_t i = 1; i <= 10; ++i) {
        std::string row = game.tickets[size_t(i)];
        // Works on a copy, so the stored ticket keeps its length. Padding an empty slot to 19
        // blanks wipes a ticket still on screen, as after EraseTickets, which does not redraw the
        // card.
        row.resize(19, ' ');
        ShowTicketRow(i, row);
    }
}
