#pragma once

#include "workspace/messages/message_store.h"

#include <QByteArray>

enum class ReplyScan {
    Records,    // an array: its object elements are appended to the store
    NotAnArray, // never an array, whether JSON or not: nothing to show
    Unsure,     // left to the JSON parser; the store holds a part and is to be dropped
};

// Reads a history reply straight from its bytes: an array of flat records as RFC 8259
// writes it. It takes a reply only when it is sure the JSON parser reads it the same way;
// on anything else (an escape other than the standard ones, an escaped surrogate that does
// not pair, a number that is not a whole one of up to 18 digits in a kept field, a nested
// value in a kept field, a repeated kept field, any syntax error) it gives up.
ReplyScan scanMessageReply(const QByteArray &json, MessageStore &out);
