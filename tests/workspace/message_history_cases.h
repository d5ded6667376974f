#pragma once

#include <QByteArray>
#include <QList>

// History replies for the reading tests, kept apart from the test class.
struct MessageReplyCase {
    const char *name;
    QByteArray json;
    bool scanned; // read straight from its bytes rather than handed to the parser
};
QList<MessageReplyCase> messageReplyCases();
// Replies to change at random, and the bytes to change them with.
QList<QByteArray> messageReplySeeds();
QByteArray messageReplyAlphabet();
