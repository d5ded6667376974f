/*
 * Reads and edits SDP as plain lines, without a full parser. Each function walks the text once and
 * treats an "m=" line as the start of a new media section, which runs to the next such line or the
 * end. The functions that gather facts about a whole section act on it only when it is complete,
 * so they flush once more after the last line.
 */
#include "platform/media/sdp_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace sdptext {

namespace {
QStringList lines(const QString &sdp) {
    // Accepts CRLF and bare LF alike; skipping empty parts drops the piece after the final line
    // break.
    static const QRegularExpression breaks(QStringLiteral("\r?\n"));
    return sdp.split(breaks, Qt::SkipEmptyParts);
}
} // namespace

std::optional<int> opusPayloadType(const QString &sdp) {
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) opus/48000"),
                                           QRegularExpression::CaseInsensitiveOption);
    bool inAudio = false;
    for (const QString &line : lines(sdp)) {
        if (line.startsWith(QLatin1String("m="))) {
            // The next section begins, so the first audio section had no Opus; later audio
            // sections are not searched.
            if (inAudio)
                break;
            inAudio = line.startsWith(QLatin1String("m=audio"));
            continue;
        }
        if (!inAudio)
            continue;
        if (auto match = rtpmap.match(line); match.hasMatch())
            return match.captured(1).toInt();
    }
    return std::nullopt;
}

QStringList mids(const QString &sdp) {
    QStringList result;
    for (const QString &line : lines(sdp)) {
        if (line.startsWith(QLatin1String("m=")))
            result.append(QString());
        else if (!result.isEmpty() && line.startsWith(QLatin1String("a=mid:")))
            result.last() = line.mid(6).trimmed();
    }
    return result;
}

QString withMsid(const QString &sdp, const QList<QPair<QString, QString>> &streamAndTrack) {
    const QString lineBreak =
        sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList out;
    QStringList section;
    qsizetype sending = 0;
    // Lines before the first "m=" form a section too; it is not media, so it passes through
    // unchanged.
    auto flush = [&] {
        const bool isMedia = !section.isEmpty() && section.first().startsWith(QLatin1String("m="));
        const bool sends = section.contains(QLatin1String("a=sendrecv")) ||
                           section.contains(QLatin1String("a=sendonly"));
        const bool named = std::any_of(section.cbegin(), section.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("a=msid:"));
        });
        if (isMedia && sends) {
            // The counter moves for every sending section, even one already named, so entries stay
            // aligned: with a recvonly section followed by a sendrecv one, the sendrecv section
            // gets entry 0. Past the end of the list, value() gives an empty pair and nothing is
            // inserted.
            const auto entry = streamAndTrack.value(sending++);
            if (!named && !entry.first.isEmpty()) {
                // The new line goes right after a=mid, or at the section's end when there is none.
                qsizetype at = section.size();
                for (qsizetype i = 0; i < section.size(); ++i)
                    if (section[i].startsWith(QLatin1String("a=mid:")))
                        at = i + 1;
                section.insert(at, QStringLiteral("a=msid:%1 %2").arg(entry.first, entry.second));
            }
        }
        out += section;
        section.clear();
    };
    for (const QString &line : lines(sdp)) {
        if (line.startsWith(QLatin1String("m=")))
            flush();
        section.append(line);
    }
    flush();
    return out.join(lineBreak) + lineBreak;
}

QHash<QString, QString> streamIdsByMid(const QString &sdp) {
    // Captures the stream id alone: both "a=msid:s1 t1" and "a=ssrc:42 msid:s1 t1" give "s1".
    static const QRegularExpression msid(QStringLiteral("^a=(?:ssrc:\\d+ )?msid:(\\S+)"));
    QHash<QString, QString> result;
    QString mid;
    QString stream;
    auto flush = [&] {
        // An msid of "-" means that the track belongs to no stream.
        if (!mid.isEmpty() && !stream.isEmpty() && stream != QLatin1String("-"))
            result.insert(mid, stream);
        mid.clear();
        stream.clear();
    };
    for (const QString &line : lines(sdp)) {
        if (line.startsWith(QLatin1String("m="))) {
            flush();
        } else if (line.startsWith(QLatin1String("a=mid:"))) {
            // The mid may come before or after the msid, so both are held until the section ends.
            mid = line.mid(6).trimmed();
        } else if (auto match = msid.match(line); match.hasMatch() && stream.isEmpty()) {
            stream = match.captured(1);
        }
    }
    flush();
    return result;
}

QString stunUriForWebrtcbin(const QString &uri) {
    QString rest = uri.trimmed();
    if (!rest.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
        return {};
    rest = rest.mid(5);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return {};
    if (!rest.contains(QLatin1Char(':')))
        rest += QLatin1String(":3478");
    return QStringLiteral("stun://") + rest;
}

} // namespace sdptext
