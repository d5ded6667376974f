// The voice session across reconnections of the realtime connection, against the scripted
// engine: the mesh is made anew and the channel announced again, work of the old mesh ends,
// and a refused join takes the member out of voice.
#include "fake_voice_host.h"
#include "voice/voice_session.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using fakemedia::Peer;

namespace {
QJsonObject signalFrom(const QString &from, QJsonObject signal) {
    return {{u"fromUsername"_s, from}, {u"signal"_s, signal}};
}
QJsonObject offerFrom(const QString &from) {
    return signalFrom(from, {{u"type"_s, u"offer"_s}, {u"sdp"_s, u"remote-offer"_s}});
}
QJsonObject existing(const QStringList &names) {
    return {{u"users"_s, QJsonArray::fromStringList(names)}};
}
Peer *peerOf(VoiceSession &s, const QString &user) {
    return static_cast<Peer *>(s.peerOf(user));
}
} // namespace

class VoiceRejoinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHost> host;
    std::unique_ptr<VoiceSession> session;

    void join(const QString &id) { QCoro::waitFor(session->_joinVoice(id, u"Oda"_s)); }
    QStringList joins() const {
        QStringList keys;
        for (const auto &[event, payload] : host->events)
            if (event == u"join_voice"_s)
                keys << payload[u"voiceChannel"_s].toString();
        return keys;
    }

private slots:
    void init() {
        host = std::make_unique<FakeHost>();
        session = std::make_unique<VoiceSession>();
        session->setHost(host.get());
    }
    void cleanup() {
        session.reset();
        host.reset();
    }

    void reconnectionMakesTheMeshAnew() {
        session->onRealtimeConnected();
        join(u"1"_s);
        QCoro::waitFor(session->onVoiceExistingUsers(existing({u"ali"_s, u"can"_s})));
        QPointer<Peer> ali = peerOf(*session, u"ali"_s);
        QPointer<Peer> can = peerOf(*session, u"can"_s);
        ali->deliverTrack();
        const MediaStream *microphone = session->localStream();

        session->onRealtimeConnected();
        // At once: no connection of the old mesh is left, and the channel is announced again.
        QVERIFY(session->peerNames().isEmpty());
        QVERIFY(!session->remoteStreamOf(u"ali"_s));
        QCOMPARE(joins(), (QStringList{u"vc:1"_s, u"vc:1"_s}));
        QVERIFY(session->inVoice());
        QCOMPARE(session->localStream(), microphone);
        QCOMPARE(host->engine.captureCount, 1);
        QTRY_VERIFY(ali->closed && can->closed);

        // What the old connections still do or receive goes nowhere.
        const qsizetype signals0 = host->count(u"webrtc_signal"_s);
        emit ali->iceCandidate(IceCandidate{u"candidate:old"_s, u"0"_s, 0});
        QCoro::waitFor(session->onWebrtcSignal(
            signalFrom(u"can"_s, {{u"type"_s, u"answer"_s}, {u"sdp"_s, u"old-answer"_s}})));
        QCOMPARE(host->count(u"webrtc_signal"_s), signals0);
        QVERIFY(can->remoteSdp.isEmpty());

        // The service answers as it answers a join: one member to call now, one who comes
        // back later and calls.
        QCoro::waitFor(session->onVoiceExistingUsers(existing({u"ali"_s})));
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        QCOMPARE(session->peerNames(), (QList<QString>{u"ali"_s, u"can"_s}));
        QCOMPARE(peerOf(*session, u"ali"_s)->name, u"pc3"_s);
        QCOMPARE(peerOf(*session, u"can"_s)->name, u"pc4"_s);
        QCOMPARE(host->engine.peers.size(), 4);
        QCOMPARE(host->events.last().second[u"signal"_s][u"type"_s].toString(), u"answer"_s);
    }

    // Work of the old mesh that is under way when the connection returns (an offer being
    // answered, members being called), or events the service hands over again when it
    // recovered the session, end without leaving a connection behind.
    void workOfTheOldMeshEnds() {
        session->onRealtimeConnected();
        join(u"1"_s);
        auto calling = session->onVoiceExistingUsers(existing({u"ali"_s, u"ayse"_s}));
        auto answering = session->onWebrtcSignal(offerFrom(u"can"_s));
        session->onVoiceUserLeft(QJsonObject{{u"username"_s, u"ayse"_s}});
        session->onRealtimeConnected();
        QCoro::waitFor(std::move(calling));
        QCoro::waitFor(std::move(answering));
        QTRY_VERIFY(std::all_of(host->engine.peers.cbegin(), host->engine.peers.cend(),
                                [](const QPointer<Peer> &p) { return !p || p->closed; }));
        QVERIFY(session->peerNames().isEmpty());
        QCOMPARE(host->count(u"webrtc_signal"_s), 0);
        QCOMPARE(joins().size(), 2);
    }

    // Only a member in voice announces again; a join under way announces itself and a
    // leave has said so already.
    void whenNothingIsAnnouncedAgain_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("first connection, in voice") << u"first"_s;
        QTest::newRow("not in voice") << u"out"_s;
        QTest::newRow("after a leave") << u"left"_s;
        QTest::newRow("while leaving") << u"leaving"_s;
        QTest::newRow("while capturing") << u"capturing"_s;
    }
    void whenNothingIsAnnouncedAgain() {
        QFETCH(QString, state);
        if (state != u"first"_s)
            session->onRealtimeConnected();
        std::optional<QCoro::Task<>> pending;
        if (state == u"first"_s || state == u"left"_s || state == u"leaving"_s)
            join(u"1"_s);
        if (state == u"left"_s)
            QCoro::waitFor(session->_leaveVoice());
        if (state == u"leaving"_s)
            pending = session->_leaveVoice();
        if (state == u"capturing"_s)
            pending = session->_joinVoice(u"2"_s, u"Oda"_s);
        const qsizetype joins0 = joins().size();
        session->onRealtimeConnected();
        QCOMPARE(joins().size(), joins0);
        if (pending)
            QCoro::waitFor(std::move(*pending));
        QCOMPARE(joins().size(), state == u"capturing"_s ? joins0 + 1 : joins0);
    }

    // A refused "join_voice" of the joined channel leaves voice; after a reconnection the
    // member is told why, otherwise the workspace shows the service's text.
    void refusedJoins_data() {
        QTest::addColumn<bool>("reconnected");
        QTest::addColumn<QJsonObject>("refusal");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QStringList>("toasts");
        const auto refused = [](const QString &event, const QString &key, const QString &why) {
            QJsonObject r{{u"event"_s, event}, {u"voiceChannel"_s, key}};
            if (!why.isEmpty())
                r.insert(u"hata"_s, why);
            return r;
        };
        const QString back = u"fail: Bağlantı koptu, sesli kanala geri dönülemedi"_s;
        QTest::newRow("announced again, channel full")
            << true << refused(u"join_voice"_s, u"vc:1"_s, u"Sesli kanal dolu"_s) << true << true
            << QStringList{back + u": Sesli kanal dolu"_s};
        QTest::newRow("announced again, channel gone")
            << true << refused(u"join_voice"_s, u"vc:1"_s, u"Sesli kanal bulunamadı"_s) << true
            << true << QStringList{back + u": Sesli kanal bulunamadı"_s};
        QTest::newRow("announced again, no reason")
            << true << refused(u"join_voice"_s, u"vc:1"_s, QString()) << true << true
            << QStringList{back};
        QTest::newRow("a click's join")
            << false << refused(u"join_voice"_s, u"vc:1"_s, u"Sesli kanal dolu"_s) << true << false
            << QStringList();
        QTest::newRow("another channel's join")
            << true << refused(u"join_voice"_s, u"vc:9"_s, u"Sesli kanal dolu"_s) << false << false
            << QStringList();
        QTest::newRow("a message")
            << true << refused(u"send_message"_s, u"vc:1"_s, u"Mesaj çok uzun"_s) << false << false
            << QStringList();
    }
    void refusedJoins() {
        QFETCH(bool, reconnected);
        QFETCH(QJsonObject, refusal);
        QFETCH(bool, leaves);
        QFETCH(bool, handled);
        QFETCH(QStringList, toasts);
        session->onRealtimeConnected();
        join(u"1"_s);
        if (reconnected)
            session->onRealtimeConnected();
        QCOMPARE(session->onRequestRefused(refusal), handled);
        QCOMPARE(host->toasts, toasts);
        QCOMPARE(host->count(u"leave_voice"_s), leaves ? 1 : 0);
        if (leaves)
            QTRY_VERIFY(!session->inVoice() && !session->localStream());
        else
            QVERIFY(session->inVoice());
    }

    // The channel is gone and the workspace's reload took the member out before the refusal
    // came: the member is still told why; an announcement that was taken is not refused.
    void refusalAfterTheLeaveAndAfterTheAnswer() {
        session->onRealtimeConnected();
        join(u"1"_s);
        session->onRealtimeConnected();
        QCoro::waitFor(session->_leaveVoice());
        const QJsonObject gone{{u"event"_s, u"join_voice"_s},
                               {u"voiceChannel"_s, u"vc:1"_s},
                               {u"hata"_s, u"Sesli kanal bulunamadı"_s}};
        QVERIFY(session->onRequestRefused(gone));
        QCOMPARE(host->toasts.size(), 1);
        QVERIFY(!session->onRequestRefused(gone));

        join(u"2"_s);
        session->onRealtimeConnected();
        QCoro::waitFor(session->onVoiceExistingUsers(existing({})));
        QVERIFY(!session->onRequestRefused(
            QJsonObject{{u"event"_s, u"join_voice"_s}, {u"voiceChannel"_s, u"vc:2"_s}}));
        QCOMPARE(host->toasts.size(), 1);
        // Such a refusal is one of a click's join: out of voice, the workspace tells why.
        QTRY_VERIFY(!session->inVoice());
    }
};

QTEST_GUILESS_MAIN(VoiceRejoinTest)
#include "voice_rejoin_test.moc"
