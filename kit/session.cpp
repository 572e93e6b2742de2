/*
 * Defines the shared record, which starts from its header defaults.
 */
#include "kit/session.h"

SessionRecord session;
