// Answers and offers that a browser engine's WebRTC (libwebrtc) works with, checked against
// a real offer such an engine produced.
#include "media_test_support.h"

#include "test_skip.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace mediatest;

namespace {

// Reads the file anew on each call. A file that cannot be opened or is not a JSON object gives an
// empty object, which initTestCase() reports before a test relies on it.
QJsonObject fixture() {
    QFile file(qEnvironmentVariable("MEDIA_FIXTURES") + QStringLiteral("/browser-offer.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The lines of the first media section.
QStringList audioSection(const QString &sdp) {
    // Takes the text from the audio line to the end of the description, so it is one section only
    // while audio is the sole or last one. Splitting removes the carriage returns too, which lets
    // callers compare whole lines.
    const QString section = sdp.mid(sdp.indexOf(QLatin1String("m=audio")));
    return section.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

bool hasLine(const QString &sdp, const QString &pattern) {
    // With the multiline option ^ and $ match at line ends, but a carriage return stays part of
    // the line, so patterns that end in $ allow for one before it.
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption |
                                                     QRegularExpression::CaseInsensitiveOption);
    return expression.match(sdp).hasMatch();
}

} // namespace

// One member serves all tests. The answering test opens a connection for each row, while the rows
// of the offer test look at a single offer.
class MediaBrowserOfferTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!fixture().isEmpty(), "browser-offer.json is missing");
        m_member = std::make_unique<Member>(440);
    }

    void answersWithTheOfferedOpusPayloadType_data() {
        QTest::addColumn<int>("payloadType");
        QTest::newRow("as the browser offered it (111)") << 111;
        QTest::newRow("under another number (109)") << 109;
    }

    void answersWithTheOfferedOpusPayloadType() {
        QFETCH(int, payloadType);
        QString offer = fixture().value(QStringLiteral("sdp")).toString();
        // Renumbers Opus throughout the offer. The space or colon before 111 and the space after
        // it keep longer numbers that contain 111 untouched: with 109, "a=rtpmap:111 opus" becomes
        // "a=rtpmap:109 opus". The first row replaces 111 by itself and leaves the offer as it
        // was.
        offer.replace(QStringLiteral(" 111 "), QStringLiteral(" %1 ").arg(payloadType));
        offer.replace(QStringLiteral(":111 "), QStringLiteral(":%1 ").arg(payloadType));
        // Both halves of the pair change, since arg() fills each %1.
        offer.replace(QStringLiteral("111/111"), QStringLiteral("%1/%1").arg(payloadType));

        PeerConnection *connection = await(m_member->engine->createPeerConnection());
        // Added before the offer is applied, so the answer can send as well as receive and can
        // name the stream, both checked below.
        await(connection->addTrack(m_member->stream->audioTracks().value(0), m_member->stream));
        QList<IceCandidate> local;
        // Connected before the descriptions are set, because setting the local one starts the
        // gathering and a candidate could otherwise be missed.
        connect(connection, &PeerConnection::iceCandidate,
                [&local](const IceCandidate &candidate) { local.append(candidate); });
        await(connection->setRemoteDescription({QStringLiteral("offer"), offer}));
        const SessionDescription answer = await(connection->createAnswer());
        await(connection->setLocalDescription(answer));

        const QStringList audio = audioSection(answer.sdp);
        QVERIFY2(!audio.isEmpty(), qPrintable(answer.sdp));
        // The chosen number has to come first, as the order in this line is the order of
        // preference. Port 9 is the usual placeholder while candidates are sent separately.
        QVERIFY2(audio.first().startsWith(
                     QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF %1").arg(payloadType)),
                 qPrintable(audio.first()));
        QVERIFY2(audio.contains(QStringLiteral("a=sendrecv")), qPrintable(answer.sdp));
        QVERIFY2(hasLine(answer.sdp, QStringLiteral("^a=rtpmap:%1 opus/48000/2").arg(payloadType)),
                 qPrintable(answer.sdp));
        // An answer repeats the mid of the offered section; without it the browser could not match
        // the two.
        QVERIFY(audio.contains(QStringLiteral("a=mid:0")));
        // The browser may pause its packets while its member is silent.
        QVERIFY2(hasLine(answer.sdp, QStringLiteral("^a=fmtp:%1 .*usedtx=1").arg(payloadType)),
                 qPrintable(answer.sdp));
        // The stream id must be ours, while the track id after it may be any text.
        QVERIFY(hasLine(answer.sdp, QStringLiteral("^a=msid:%1 \\S+").arg(m_member->stream->id())));
        QVERIFY(hasLine(answer.sdp, QStringLiteral("^a=group:BUNDLE 0")));
        // An answer has to settle the DTLS role; only an offer may leave it open with actpass.
        QVERIFY(hasLine(answer.sdp, QStringLiteral("^a=setup:(active|passive)")));

        // The browser's trickled candidates: with a mid but no line index, one with the
        // "a=" prefix, and the empty end-of-candidates line.
        for (const QJsonValue &value : fixture().value(QStringLiteral("candidates")).toArray()) {
            const QJsonObject candidate = value.toObject();
            await(connection->addIceCandidate(
                {candidate.value(QStringLiteral("candidate")).toString(),
                 candidate.value(QStringLiteral("sdpMid")).toString(), std::nullopt}));
        }
        // Here the mid is missing and the line index 0 alone names the section.
        await(connection->addIceCandidate(
            {QStringLiteral("a=") + fixture()
                                        .value(QStringLiteral("candidates"))
                                        .toArray()
                                        .first()
                                        .toObject()
                                        .value(QStringLiteral("candidate"))
                                        .toString(),
             std::nullopt, 0}));
        // An empty candidate ends the candidates of section 0. The next call names no section at
        // all, which is allowed for the end marker.
        await(connection->addIceCandidate({QString(), QStringLiteral("0"), std::nullopt}));
        await(connection->addIceCandidate({QString(), std::nullopt, std::nullopt}));
        // The same candidate text was accepted above, so the unknown mid is what makes this call
        // fail.
        QVERIFY(fails(connection->addIceCandidate({fixture()
                                                       .value(QStringLiteral("candidates"))
                                                       .toArray()
                                                       .first()
                                                       .toObject()
                                                       .value(QStringLiteral("candidate"))
                                                       .toString(),
                                                   QStringLiteral("no-such-mid"), std::nullopt})));

        // Our own candidates carry both the mid and the line index of the answer.
        QVERIFY(waitUntil([&] { return !local.isEmpty(); }));
        // Looks at the candidates that have come so far; the wait above makes sure there is at
        // least one, so the checks cannot pass on an empty list.
        for (const IceCandidate &candidate : std::as_const(local)) {
            QCOMPARE(candidate.sdpMid, std::optional<QString>(QStringLiteral("0")));
            QCOMPARE(candidate.sdpMLineIndex, std::optional<int>(0));
            QVERIFY(candidate.candidate.startsWith(QLatin1String("candidate:")));
        }
        await(connection->close());
    }

    void offerHasWhatBrowsersRequire_data() {
        QTest::addColumn<QString>("pattern");
        // Opus is written with two channels in SDP whatever the sender encodes.
        QTest::newRow("Opus at 111, stereo signalled") << "^a=rtpmap:111 opus/48000/2\\r?$";
        QTest::newRow("in-band FEC") << "^a=fmtp:111 .*useinbandfec=1";
        QTest::newRow("silence may go unsent") << "^a=fmtp:111 .*usedtx=1";
        // The line ends right after 111, so Opus must be the only payload type offered.
        QTest::newRow("audio over DTLS-SRTP") << "^m=audio 9 UDP/TLS/RTP/SAVPF 111\\r?$";
        QTest::newRow("sends and receives") << "^a=sendrecv\\r?$";
        QTest::newRow("a mid") << "^a=mid:\\S+";
        QTest::newRow("BUNDLE") << "^a=group:BUNDLE \\S+";
        QTest::newRow("rtcp-mux") << "^a=rtcp-mux\\r?$";
        QTest::newRow("ICE credentials") << "^a=ice-ufrag:\\S+";
        // The matching ignores case, so hex digits in lower case pass as well.
        QTest::newRow("DTLS fingerprint") << "^a=fingerprint:sha-256 [0-9A-F:]+";
        // The offering side leaves the choice of DTLS client or server to the answer.
        QTest::newRow("DTLS role left open") << "^a=setup:actpass\\r?$";
        QTest::newRow("the stream of the track") << "^a=msid:\\S+ \\S+\\r?$";
    }

    void offerHasWhatBrowsersRequire() {
        QFETCH(QString, pattern);
        // The first row creates the offer and the later ones reuse its text, so all patterns are
        // checked against the same offer. Should it come out empty, the next row tries again.
        if (m_offer.isEmpty()) {
            PeerConnection *connection = await(m_member->engine->createPeerConnection());
            await(connection->addTrack(m_member->stream->audioTracks().value(0), m_member->stream));
            m_offer = await(connection->createOffer()).sdp;
            // Only the text is needed from here on, so the connection need not stay open for the
            // other rows.
            await(connection->close());
        }
        QVERIFY2(hasLine(m_offer, pattern), qPrintable(m_offer));
    }

    void cleanupTestCase() { m_member.reset(); }

private:
    // Created in initTestCase() once the fixture is known to be there, and released in
    // cleanupTestCase().
    std::unique_ptr<Member> m_member;
    QString m_offer;
};

TAVRI_TEST_GUILESS_MAIN(MediaBrowserOfferTest)
#include "media_browser_offer_test.moc"
