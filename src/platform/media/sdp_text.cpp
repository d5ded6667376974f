#include "platform/media/sdp_text.h"

#include <QRegularExpression>

namespace sdptext {

namespace {
QStringList lines(const QString &sdp) {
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
