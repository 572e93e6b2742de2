/*
 * Keeps the first end reason noted until FinishSession passes it, or the caller's fallback, to the
 * hook; setting a hook starts this over.
 */
#include "kit/session_end.h"

#include <exception>
#include <optional>

namespace {

struct EndRow {
    SessionEnd how;
    const char* text;
};

constexpr EndRow kEndTexts[] = {
    {SessionEnd::Quit, "quit"},
    {SessionEnd::TimeUp, "time up"},
    {SessionEnd::KeyboardTimeout, "keyboard timeout"},
    {SessionEnd::HangUp, "hang-up"},
    {SessionEnd::Sysop, "sysop"},
    {SessionEnd::Refusal, "refusal"},
    {SessionEnd::Error, "error"},
};

std::optional<SessionEnd> noted;
bool finished = false;
std::function<void(SessionEnd)> endHook;

}  // namespace

const char* SessionEndText(SessionEnd how)
{
    for (const EndRow& row : kEndTexts)
        if (row.how == how) return row.text;
    // Reached only by a value that has no row in the table.
    return "error";
}

void NoteSessionEnd(SessionEnd how)
{
    if (!noted) noted = how;
}

void FinishSession(SessionEnd otherwise)
{
    if (finished) return;
    // Set before the hook runs, so a hook that itself ends the session returns at once instead of
    // recursing.
    finished = true;
    if (!endHook) return;
    try {
        endHook(noted.value_or(otherwise));
    } catch (const std::exception&) {
    }
}

void SetSessionEndHook(std::function<void(SessionEnd how)> hook)
{
    endHook = std::move(hook);
    noted.reset();
    finished = false;
}
