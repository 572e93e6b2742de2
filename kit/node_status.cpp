/*
 * Keeps the text for what the caller is doing and hands it, with the name and minutes, to the
 * platform's node console, at each change of activity and whenever publishing is asked for;
 * without a console nothing is sent.
 */
#include "kit/node_status.h"

#include <string>

#include "kit/session.h"
#include "platform/services.h"

namespace {

std::string activity = "menu";

}  // namespace

void SetActivity(const char* doing)
{
    activity = doing;
    PublishNodeStatus();
}

int NodeNumber() { return session.node < 1 ? 1 : session.node; }

void OfferNodeConsole()
{
    NodeConsole* console = Platform().nodeConsole;
    if (console == nullptr || session.localOnly == 1) return;
    console->Offer(NodeNumber());
    PublishNodeStatus();
}

void PublishNodeStatus()
{
    NodeConsole* console = Platform().nodeConsole;
    if (console == nullptr) return;
    NodeStatus status;
    status.caller = session.fullName;
    status.minutesLeft = session.minutesLeft;
    status.minutesOn = session.minutesUsed;
    // A chat only covers the stored activity, so the earlier text shows again once the chat is
    // over.
    status.doing = session.chatActive == 1 ? "chat" : activity;
    console->Describe(status);
}
