// The track's ATM: cash advances with a fee, repayment, savings and the two
// balances. The picture and its key legend come from SCR0238.RES; the bank
// writes only the prompt line and the answer field.

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/node_status.h"
#include "kit/prompts.h"
#include "kit/session.h"

namespace {

constexpr int16_t kAdvance = 500;
constexpr int32_t kAdvanceOwed = 550;  // the advance and its 10 percent fee
constexpr int16_t kSessionAdvanceLimit = 1000;

constexpr int16_t kFieldRow = 8;
constexpr int16_t kFieldCol = 40;
constexpr int16_t kFieldWidth = 28;
constexpr int16_t kPromptRow = 22;

// A fixed message over the last answer, not blanked first.
void ShowInField(const std::string& text, int16_t bell)
{
    ShowText(text, 10, 0, 0, bell, kFieldRow, kFieldCol, 0, 0, 0, 0);
}

void ShowAnswer(const std::string& text)
{
    ShowInField(std::string(kFieldWidth, ' '), 0);
    ShowInField(text, 0);
}

// Asks for an amount on the prompt line; its length is that of the money
// text of the balance it comes from. Gives the amount typed, cut to limit;
// never below nothing, even when a damaged record makes a balance negative.
int32_t AskAmount(const std::string& question, int32_t source, int32_t limit)
{
    CLREOL(kPromptRow, 1, 0);
    int16_t maxLength = int16_t(FormatMoney(source).size());
    ShowText(StatusText() + question, 15, 0, 0, 0, kPromptRow, 1, 0, 0, 0, 1);
    GameInput(maxLength, 12, 0, 0, 0, 0, 1);
    return std::max(0, std::min(RoundHalfEven(CleanValue(session.lastInput)), limit));
}

void CashAdvance()
{
    if (game.sessionAdvances >= kSessionAdvanceLimit) {
        ShowInField("$1000 MAX LOAN PER SESSION ", 1);
        return;
    }
    game.sessionAdvances = int16_t(game.sessionAdvances + kAdvance);
    // Held at the top of the range, as every credit of the game is.
    game.loan = AddMoney(game.loan, kAdvanceOwed);
    game.cash = AddMoney(game.cash, kAdvance);
    ShowInField("$500 ADVANCE PLUS $50 FEE  ", 0);
    CLREOL(kPromptRow, 1, 0);
    ShowText("`$500` loan plus `10` percent fee completed. Please press @ENTER@: ", 15, 0, 0, 0, kPromptRow, 1, 0, 0,
             0, 1);
    GameInput(1, 0, 0, 0, 0, 0, 1);
}

void Payment()
{
    int32_t paid = AskAmount(" Enter amount of payment: ", game.cash, std::min(game.cash, game.loan));
    ShowAnswer(FormatMoney(paid) + " RECEIVED");
    game.loan = AddMoney(game.loan, -int64_t(paid));
    game.cash = AddMoney(game.cash, -int64_t(paid));
}

void Deposit()
{
    if (game.cash == 0) {
        ShowInField("YOU HAVE NO CASH AVAILABLE  ", 1);
        return;
    }
    int32_t deposited = AskAmount(" Enter amount to deposit: ", game.cash, game.cash);
    ShowAnswer(FormatMoney(deposited) + " DEPOSITED");
    game.savings = AddMoney(game.savings, deposited);
    game.cash = AddMoney(game.cash, -int64_t(deposited));
}

void Withdrawal()
{
    int32_t withdrawn = AskAmount(" Enter amount to withdraw: ", game.savings, game.savings);
    ShowAnswer(FormatMoney(withdrawn) + " WITHDRAWN");
    game.savings = AddMoney(game.savings, -int64_t(withdrawn));
    game.cash = AddMoney(game.cash, withdrawn);
}

void ShowLoanBalance() { ShowAnswer("LOAN BALANCE: " + FormatMoney(game.loan)); }

void ShowSavingsBalance() { ShowAnswer("SAVINGS BAL: " + FormatMoney(game.savings)); }

struct BankKey {
    const char* key;
    void (*action)();
};
constexpr BankKey kBankKeys[] = {
    {"C", CashAdvance}, {"P", Payment},    {"L", ShowLoanBalance},
    {"D", Deposit},     {"W", Withdrawal}, {"S", ShowSavingsBalance},
};

}  // namespace

void Bank()
{
    SetActivity("ATM");
    ClearScreen(0);
    SendFile(ScreenFile("SCR0238.RES"), 0);
    for (;;) {
        CLREOL(kPromptRow, 1, 0);
        ShowText(StatusText() + " Enter choice from above or (@Q@)uit: ", 15, 0, 0, 0, kPromptRow, 1, 0, 0, 0, 1);
        GameInput(1, 12, 0, 0, 0, 0, 1);
        std::string key = session.lastInput;
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        session.lastInput = key;

        // Nothing to pay or to withdraw: the bell, and the balance instead.
        if (key == "P" && game.loan == 0) {
            Beep();
            key = "L";
        }
        if (key == "W" && game.savings == 0) {
            Beep();
            key = "S";
        }

        if (key == "Q") return;
        const BankKey* chosen = nullptr;
        for (const BankKey& entry : kBankKeys)
            if (key == entry.key) chosen = &entry;
        if (chosen)
            chosen->action();
        else
            Beep();
    }
}
