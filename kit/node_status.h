// What this node tells the sysop's other terminals (`velvane --watch`,
// `--who`): the console is offered once a remote session has started, and
// the caller's name, time and whereabouts go with every status update.
#pragma once

// The game says where the caller is: "menu", "race card", "race", "ATM".
// During a chat the node says "chat" whatever was set.
void SetActivity(const char* doing);

// The node the sysop's tools know this session by (its socket, its lines
// in VELVANE.LOG): the drop file's node number, or 1 for one below 1, which
// no tool could name.
int NodeNumber();

// A remote session's console is offered to watchers; a local one has its
// own terminal.
void OfferNodeConsole();

// Sends the status as the time accounting has it now.
void PublishNodeStatus();
