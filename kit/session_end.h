// Why the session ended, told by whichever part ends it, and handed once to
// the game's hook (its session log) on the way out of the program.
#pragma once

#include <functional>

enum class SessionEnd { Quit, TimeUp, KeyboardTimeout, HangUp, Sysop, Refusal, Error };

// "quit", "time up", "keyboard timeout", "hang-up", "sysop", "refusal", "error".
const char* SessionEndText(SessionEnd how);

// The first reason noted stands: a caller who hangs up during the farewell
// of a quit still quit.
void NoteSessionEnd(SessionEnd how);

// Run by every way out of the program: the hook with the noted reason, else
// with otherwise. Once per run; the hook's own trouble never stops the end.
void FinishSession(SessionEnd otherwise);

// Set by the game before start-up; a new hook also forgets the reason noted.
void SetSessionEndHook(std::function<void(SessionEnd how)> hook);
