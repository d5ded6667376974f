#pragma once

#include <QtGlobal>

// How much of a reply the client takes, and for how long it waits for it. A reply that passes
// either ends as one that never arrived: its caller shows the fallback it shows for an
// unreachable service.
struct ReplyLimit {
    qint64 maxBytes = 0; // largest body taken
    int totalMs = 0;     // time from the request to the end of the reply; 0: no limit

    static constexpr qint64 KiB = 1024;
    static constexpr qint64 MiB = 1024 * KiB;

    // A conversation's history. 100,000 messages of everyday length (124 characters on
    // average) come to 24 MB in the service's record format, 242 bytes a message; the
    // reference service sends the newest 500 only, at most 12 MB even when every one holds
    // 4,000 escaped control characters.
    static constexpr ReplyLimit history() { return {64 * MiB}; }
    // The servers with their channels, the friends with their requests, the whitelist: a
    // hundred times what a large community has.
    static constexpr ReplyLimit list() { return {16 * MiB}; }
    // One record or the answer to one action: the version record (whose file the reference
    // service caps at 64 KiB), a "mesaj" or a "hata", a created id.
    static constexpr ReplyLimit record() { return {1 * MiB}; }
    // A release archive: no larger than the updater lets an installation unpack to.
    static constexpr ReplyLimit archive() { return {1024 * MiB}; }
    // A login reply, the settings record.
    static constexpr ReplyLimit small() { return {64 * KiB}; }
};
