// The sysop's status and help rows 24 and 25 of the local screen.
#pragma once

void StatusLine();
void HelpLine();
