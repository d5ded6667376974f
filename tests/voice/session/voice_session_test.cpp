// The voice session's algorithms against the scripted engine: joins and leaves, the mesh's
// offer/answer exchange, stale and foreign signals, devices and volume.
#include "fake_voice_host.h"
#include "voice/voice_session.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using fakemedia::Peer;

namespace {
// Wraps a signal in the envelope that onWebrtcSignal takes: the sender's name beside the signal
// object. The payload is untyped JSON, so the malformed cases further down are built with the same
// helper.
QJsonObject signalFrom(const QString &from, QJsonObject signal) {
    return {{u"fromUsername"_s, from}, {u"signal"_s, signal}};
}
// The sdp text is a marker and no real session description. Tests pass their own to tell two
// offers of one member apart, or "bad" for one that the scripted engine rejects.
QJsonObject offerFrom(const QString &from, const QString &sdp = u"remote-offer"_s) {
    return signalFrom(from, {{u"type"_s, u"offer"_s}, {u"sdp"_s, sdp}});
}
// The candidate line sits one level deeper than the signal's type: signal.candidate is an object
// whose own "candidate" key holds the text.
QJsonObject candidateFrom(const QString &from, const QString &line) {
    return signalFrom(from, {{u"type"_s, u"ice-candidate"_s},
                             {u"candidate"_s, QJsonObject{{u"candidate"_s, line},
                                                          {u"sdpMid"_s, u"0"_s},
                                                          {u"sdpMLineIndex"_s, 0}}}});
}
// The cast is unchecked and holds because the session's connections come from the scripted engine
// here. A member without a connection gives null, which stays null through the cast, so a test
// dereferences the result only where a connection must exist.
Peer *peerOf(VoiceSession &s, const QString &user) {
    return static_cast<Peer *>(s.peerOf(user));
}
} // namespace

// Each test function, and each row of a data-driven one, runs against its own host and session.
// The numbers in names such as pc1, mic-1 and mic-track-1 therefore count from one within a single
// test, and an added connection or capture shifts the later names that a test expects.
class VoiceSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHost> host;
    // Declared after the host because members are destroyed in reverse order: the session got a
    // plain pointer to the host and has to go first.
    std::unique_ptr<VoiceSession> session;
    // One list takes both the engine's steps and the host's "emit" lines, so comparing two
    // positions in it proves an order across capture, connections and sent events. indexOf finds
    // the first match, or -1 where the line is absent.
    QStringList &log() { return host->engine.log->lines; }
    // Runs the event loop until the join has finished, so the code after it sees the settled
    // state. A test that needs a join still under way calls _joinVoice itself and keeps the task.
    // The id "5" becomes the channel key "vc:5".
    void join(const QString &id, const QString &name = u"Oda"_s) {
        QCoro::waitFor(session->_joinVoice(id, name));
    }

private slots:
    // Qt Test calls this before every test function and every data row.
    void init() {
        host = std::make_unique<FakeHost>();
        session = std::make_unique<VoiceSession>();
        session->setHost(host.get());
    }
    // Runs after each test, also after a failed one. The session goes before the host it points
    // to.
    void cleanup() {
        session.reset();
        host.reset();
    }

    // Minutes are not folded into hours: 75 * 60 + 3 = 4503 seconds read "75:03", and 6000 seconds
    // give three digits of minutes, "100:00". Seconds and minutes below ten are padded to two
    // digits.
    void elapsedText_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << u"00:00"_s;
        QTest::newRow("59 s") << qint64(59) << u"00:59"_s;
        QTest::newRow("one minute") << qint64(60) << u"01:00"_s;
        QTest::newRow("75 min 3 s") << qint64(75 * 60 + 3) << u"75:03"_s;
        QTest::newRow("100 minutes") << qint64(6000) << u"100:00"_s;
        QTest::newRow("2 h 5 min") << qint64(125 * 60) << u"125:00"_s;
    }
    void elapsedText() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatVoiceElapsed(seconds), text);
    }

    // The chosen devices are loaded before the join, since the join reads them: the microphone
    // ends up in the capture request and the speaker in the "output" line of the log.
    void joinCapturesThenAnnounces() {
        host->settings.loadMic(u"mic-7"_s, QString());
        host->settings.loadSpeaker(u"out-2"_s, QString());
        join(u"5"_s, u"Genel"_s);
        QCOMPARE(session->voiceChannel(), u"vc:5"_s);
        QCOMPARE(session->voiceChannelName(), u"Genel"_s);
        QCOMPARE(session->voiceElapsed(), u"00:00"_s);
        QVERIFY(session->localStream());
        // Capture, output, then the one "join_voice".
        QVERIFY(log().indexOf(u"capture 1"_s) < log().indexOf(u"output out-2"_s));
        QVERIFY(log().indexOf(u"output out-2"_s) < log().indexOf(u"emit join_voice vc:5"_s));
        // The device id travels as an optional constraint, audio.optional[0].sourceId, and video
        // is refused outright with false.
        const QVariantMap audio = host->engine.lastCapture[u"audio"_s].toMap();
        QCOMPARE(host->engine.lastCapture[u"video"_s], QVariant(false));
        QCOMPARE(audio[u"optional"_s].toList().first().toMap()[u"sourceId"_s].toString(),
                 u"mic-7"_s);
        // The clock ticks: a second or a few later (a loaded machine may run the tick late,
        // the text then skips to the seconds gone by) it reads in whole seconds.
        QTRY_VERIFY_WITH_TIMEOUT(session->voiceElapsed() != u"00:00"_s, 20000);
        QVERIFY2(QRegularExpression(u"^00:0[1-9]$"_s).match(session->voiceElapsed()).hasMatch(),
                 qPrintable(session->voiceElapsed()));
    }

    // Traced: the join of 5 captures once and its repetition does nothing. The switch to 6 sends
    // one "leave_voice", captures a second time and announces a second time. The join of 7 adds
    // nothing, which leaves two captures, two joins and one leave.
    void sameChannelAndOverlappingJoinsLeaveOneJoin() {
        join(u"5"_s);
        join(u"5"_s);
        QCOMPARE(host->engine.captureCount, 1);
        // A join asked for while another is still capturing is ignored.
        auto first = session->_joinVoice(u"6"_s, u"B"_s);
        // A QCoro task starts running when it is called, so the first join has already gone as far
        // as its first wait when this one begins. Waiting for the first before this call would
        // turn it into an ordinary channel switch.
        auto second = session->_joinVoice(u"7"_s, u"C"_s);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(session->voiceChannel(), u"vc:6"_s);
        QCOMPARE(host->engine.captureCount, 2);
        QCOMPARE(host->count(u"join_voice"_s), 2);
        QCOMPARE(host->count(u"leave_voice"_s), 1);
    }

    // The order of a switch: tell the service, close the connections, stop and release the old
    // microphone, capture anew, and only then announce the new channel. One member is called first
    // so that there is a connection, pc1, to close.
    void switchingChannelLeavesBeforeCapturing() {
        join(u"1"_s);
        QCoro::waitFor(
            session->onVoiceExistingUsers(QJsonObject{{u"users"_s, QJsonArray{u"ali"_s}}}));
        QVERIFY(session->peerOf(u"ali"_s));
        join(u"2"_s);
        const qsizetype leave = log().indexOf(u"emit leave_voice"_s);
        // Checked on its own because an absent line has the position -1, which would count as
        // earlier than everything else in the comparison that follows.
        QVERIFY(leave >= 0);
        QVERIFY(leave < log().indexOf(u"close pc1"_s));
        QVERIFY(log().indexOf(u"close pc1"_s) < log().indexOf(u"release mic-1"_s));
        QVERIFY(log().indexOf(u"stop mic-track-1"_s) < log().indexOf(u"release mic-1"_s));
        QVERIFY(log().indexOf(u"release mic-1"_s) < log().indexOf(u"capture 2"_s));
        QVERIFY(log().indexOf(u"capture 2"_s) < log().indexOf(u"emit join_voice vc:2"_s));
        QVERIFY(session->peerNames().isEmpty());
    }

    // The old channel is left before the new capture is tried, so a failing capture ends outside
    // voice and not back in channel 1. The single "join_voice" is that of the first join: a
    // channel without a microphone is not announced.
    void captureFailureLeavesNoChannel() {
        join(u"1"_s);
        host->engine.failCapture = true;
        join(u"2"_s);
        QVERIFY(!session->inVoice());
        QVERIFY(!session->localStream());
        QCOMPARE(host->toasts, QStringList{u"fail: Mikrofona erişilemedi"_s});
        QCOMPARE(host->count(u"join_voice"_s), 1);
        QCOMPARE(host->count(u"leave_voice"_s), 1);
    }

    // A member starts muted only when push-to-talk is on and a key is set. Without a key nothing
    // could open the microphone by pressing, so that row starts open like the plain mode.
    void initialMute_data() {
        QTest::addColumn<bool>("pttEnabled");
        QTest::addColumn<std::optional<int>>("key");
        QTest::addColumn<bool>("muted");
        QTest::newRow("open microphone") << false << std::optional<int>(65) << false;
        QTest::newRow("push-to-talk with key") << true << std::optional<int>(65) << true;
        QTest::newRow("push-to-talk without key") << true << std::optional<int>() << false;
    }
    // The settings are in place before the join because the join decides the first mute state.
    void initialMute() {
        QFETCH(bool, pttEnabled);
        QFETCH(std::optional<int>, key);
        QFETCH(bool, muted);
        host->settings.loadPttEnabled(pttEnabled);
        host->settings.loadPttKeyCode(key);
        join(u"3"_s);
        QCOMPARE(session->muted(), muted);
        // The session's flag and the track's enabled state are checked separately: the flag is
        // what is reported, the track is what decides whether sound goes out.
        QCOMPARE(session->localStream()->audioTracks().first()->isEnabled(), !muted);
    }

    // Push-to-talk edges and the mic button, after a join in each mode. Each step is an edge
    // ("down", "up") or a click ("toggle"), followed by whether the microphone is muted.
    void pushToTalkAndMute_data() {
        QTest::addColumn<bool>("pttEnabled");
        QTest::addColumn<std::optional<int>>("key");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<bool>>("muted");
        const std::optional<int> key(65);
        // Starts open. Down and up change nothing, the click mutes, the next down is ignored and
        // leaves it muted, and the second click opens it again.
        QTest::newRow("open microphone ignores the key")
            << false << key << QStringList{"down", "up", "toggle", "down", "toggle"}
            << QList<bool>{false, false, true, true, false};
        // Starts muted. The first down opens and a repeated one must not flip the state back; the
        // same goes for the second up. Edges set a state, they do not toggle it.
        QTest::newRow("held key opens once, release mutes once")
            << true << key << QStringList{"down", "down", "up", "up"}
            << QList<bool>{false, false, true, true};
        // Starts muted and the click opens it. The press finds it open already, and the release
        // mutes all the same, so a manual unmute lasts only until the next release.
        QTest::newRow("manual unmute, then press and release ends muted")
            << true << key << QStringList{"toggle", "down", "up"}
            << QList<bool>{false, false, true};
        // Starts open because no key is set. Only the click in the middle has an effect: both
        // edges leave the state as they found it.
        QTest::newRow("push-to-talk without a key ignores edges")
            << true << std::optional<int>() << QStringList{"down", "toggle", "up"}
            << QList<bool>{false, true, true};
    }
    void pushToTalkAndMute() {
        QFETCH(bool, pttEnabled);
        QFETCH(std::optional<int>, key);
        QFETCH(QStringList, steps);
        QFETCH(QList<bool>, muted);
        host->settings.loadPttEnabled(pttEnabled);
        host->settings.loadPttKeyCode(key);
        join(u"3"_s);
        // The state is compared after each step and not just at the end, so a wrong step cannot be
        // hidden by a later one that corrects it.
        for (int i = 0; i < steps.size(); ++i) {
            if (steps[i] == u"toggle"_s)
                session->_toggleMute();
            else
                session->_onPttChange(steps[i] == u"down"_s);
            QCOMPARE(session->muted(), muted[i]);
            QCOMPARE(session->localStream()->audioTracks().first()->isEnabled(), !muted[i]);
        }
    }

    // Edges outside voice, or once the workspace is going, change nothing.
    void pushToTalkEdgesThatDoNothing() {
        host->settings.loadPttEnabled(true);
        host->settings.loadPttKeyCode(65);
        // Push-to-talk is fully set up here, so being outside voice is the only thing that keeps
        // the press and the click from having an effect.
        session->_onPttChange(true);
        session->_toggleMute();
        QVERIFY(!session->muted());
        join(u"3"_s);
        QVERIFY(session->muted());
        // The same press would open the microphone in a shown workspace. With the host no longer
        // shown the member stays muted.
        host->shown = false;
        session->_onPttChange(true);
        QVERIFY(session->muted());
    }

    // The members are called in the order of the list, and the offer to one is sent before the
    // connection for the next is created: "offer ali" comes before "create pc2", and "offer ayse"
    // before "create pc3".
    void offersGoOutOneAfterAnother() {
        join(u"1"_s);
        QCoro::waitFor(session->onVoiceExistingUsers(
            QJsonObject{{u"users"_s, QJsonArray{u"ali"_s, u"ayse"_s, u"can"_s}}}));
        QCOMPARE(session->peerNames(), (QList<QString>{u"ali"_s, u"ayse"_s, u"can"_s}));
        QVERIFY(log().indexOf(u"emit webrtc_signal offer ali"_s) < log().indexOf(u"create pc2"_s));
        QVERIFY(log().indexOf(u"emit webrtc_signal offer ayse"_s) < log().indexOf(u"create pc3"_s));
        // No fourth connection follows that the last offer could be compared with, so its presence
        // in the log is what is checked.
        QVERIFY(log().indexOf(u"emit webrtc_signal offer can"_s) > 0);
        // Each connection sends the microphone before it offers.
        QVERIFY(log().indexOf(u"addTrack pc1"_s) < log().indexOf(u"createOffer pc1"_s));
        // Without a STUN server set, the configuration still has its "iceServers" key, with an
        // empty list.
        QCOMPARE(host->engine.lastConfiguration, QVariantMap({{u"iceServers"_s, QVariantList()}}));
    }

    void answererAnswersAndDropsEarlyCandidates() {
        session->setStunServer(u"stun:127.0.0.1:3478"_s);
        join(u"1"_s);
        // The candidate arrives while the connection for the offer is still being made.
        auto answering = session->onWebrtcSignal(offerFrom(u"ali"_s));
        // The answering task has started but is waiting for its connection, so this candidate is
        // handled in between. Waiting for the answer first would test the ordinary case instead.
        QCoro::waitFor(session->onWebrtcSignal(candidateFrom(u"ali"_s, u"candidate:1"_s)));
        QCoro::waitFor(std::move(answering));
        QVERIFY(log().indexOf(u"setRemote pc1 offer"_s) < log().indexOf(u"createAnswer pc1"_s));
        // The answer is set as the local description before it is sent.
        QVERIFY(log().indexOf(u"setLocal pc1 answer"_s) <
                log().indexOf(u"emit webrtc_signal answer ali"_s));
        // Candidates that find no connection yet are dropped; later ones are added.
        QCOMPARE(peerOf(*session, u"ali"_s)->candidates.size(), 0);
        QCoro::waitFor(session->onWebrtcSignal(candidateFrom(u"ali"_s, u"candidate:2"_s)));
        QCOMPARE(peerOf(*session, u"ali"_s)->candidates.size(), 1);
        QCOMPARE(host->engine.lastConfiguration[u"iceServers"_s].toList().first().toMap(),
                 QVariantMap({{u"urls"_s, u"stun:127.0.0.1:3478"_s}}));
        // A second offer from the same member replaces (and closes) the first connection.
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s)));
        QCOMPARE(peerOf(*session, u"ali"_s)->name, u"pc2"_s);
        QVERIFY(host->engine.peers.first()->closed);
    }

    // Answering ends at the step that failed: an offer never reaches the sender's earlier
    // connection, and no answer leaves a connection that carries no microphone.
    void answerEndsAtTheFailingStep_data() {
        // With no new connection made, the member's entry stays pc1. With the microphone refused,
        // pc2 has already been made and has taken pc1's place in the mesh, though it never
        // answers.
        QTest::addColumn<bool>("connectionFails");
        QTest::addColumn<QString>("connection");
        QTest::newRow("connection not made") << true << u"pc1"_s;
        QTest::newRow("microphone not added") << false << u"pc2"_s;
    }
    void answerEndsAtTheFailingStep() {
        QFETCH(bool, connectionFails);
        QFETCH(QString, connection);
        join(u"1"_s);
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s, u"first-offer"_s)));
        Peer *first = peerOf(*session, u"ali"_s);
        QCOMPARE(first->remoteSdp, u"first-offer"_s);
        QCOMPARE(host->count(u"webrtc_signal"_s), 1);

        // Exactly one of the two failures is switched on per row, and only after the first offer
        // was answered normally.
        host->engine.failPeerConnection = connectionFails;
        host->engine.failAddTrack = !connectionFails;
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s, u"second-offer"_s)));
        // The one remote description is that of the first offer. In both rows the second offer
        // reaches neither the old connection nor a new one, and the signal count stays at the
        // single answer sent before.
        QCOMPARE(host->engine.log->count(u"setRemote "_s), 1);
        QCOMPARE(first->remoteSdp, u"first-offer"_s);
        QCOMPARE(host->count(u"webrtc_signal"_s), 1);
        // A connection that was made stays entered.
        QCOMPARE(peerOf(*session, u"ali"_s)->name, connection);
    }

    void staleAndForeignSignalsAreIgnored() {
        // An offer while not in voice.
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s)));
        QCOMPARE(host->engine.peers.size(), 0);
        join(u"1"_s);
        // Sent while in voice, so each payload has to be refused for its own shape: not an object,
        // no sender, an offer without SDP, a type that is no string, an unknown type, an answer
        // and a candidate for members without a connection, and a candidate that is no object.
        // None may create a connection.
        const QList<QJsonValue> bad{
            QJsonValue(u"text"_s),
            QJsonObject{{u"signal"_s, QJsonObject{{u"type"_s, u"offer"_s}}}},
            signalFrom(u"ali"_s, {{u"type"_s, u"offer"_s}}),
            signalFrom(u"ali"_s, {{u"type"_s, 5}}),
            signalFrom(u"ali"_s, {{u"type"_s, u"bye"_s}}),
            signalFrom(u"ali"_s, {{u"type"_s, u"answer"_s}, {u"sdp"_s, u"x"_s}}),
            candidateFrom(u"veli"_s, u"candidate:9"_s),
            signalFrom(u"ali"_s, {{u"type"_s, u"ice-candidate"_s}, {u"candidate"_s, 3}}),
        };
        for (const QJsonValue &payload : bad)
            QCoro::waitFor(session->onWebrtcSignal(payload));
        // The other two handlers get the same treatment: a departure of someone without a
        // connection, and a member list that is a number and not an array.
        session->onVoiceUserLeft(QJsonObject{{u"username"_s, u"nobody"_s}});
        QCoro::waitFor(session->onVoiceExistingUsers(QJsonObject{{u"users"_s, 7}}));
        QCOMPARE(host->engine.peers.size(), 0);
        QCOMPARE(host->count(u"webrtc_signal"_s), 0);

        // A rejected SDP ends the answer, nothing is sent.
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s, u"bad"_s)));
        QCOMPARE(host->count(u"webrtc_signal"_s), 0);

        // Candidates of a replaced connection are not sent on.
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        // Kept before the second offer, because afterwards the lookup by name returns the
        // replacement.
        Peer *old = peerOf(*session, u"can"_s);
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        const qsizetype sent0 = host->count(u"webrtc_signal"_s);
        emit old->iceCandidate(IceCandidate{u"candidate:old"_s, u"0"_s, 0});
        QCOMPARE(host->count(u"webrtc_signal"_s), sent0);
        emit peerOf(*session, u"can"_s)->iceCandidate(IceCandidate{u"candidate:new"_s, {}, 0});
        QCOMPARE(host->count(u"webrtc_signal"_s), sent0 + 1);
        const QJsonObject sent = host->events.last().second[u"signal"_s].toObject();
        // An unset sdpMid goes out as an explicit JSON null. A missing key would read as
        // undefined, which is not equal to null, so the key has to be present. The index 0 stays a
        // number and is not taken for unset.
        QCOMPARE(sent[u"candidate"_s][u"sdpMid"_s], QJsonValue());
        QCOMPARE(sent[u"candidate"_s][u"sdpMLineIndex"_s], QJsonValue(0));

        // After leaving, nothing from the old channel reaches anything.
        Peer *current = peerOf(*session, u"can"_s);
        // The connection is remembered before the leave, since the session no longer knows it
        // afterwards. The final count is still sent0 + 1, the one candidate of the live
        // connection: neither the late candidate nor the offer leads to a signal.
        QCoro::waitFor(session->_leaveVoice());
        QVERIFY(current->closed);
        emit current->iceCandidate(IceCandidate{u"candidate:late"_s, u"0"_s, 0});
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        QCOMPARE(host->count(u"webrtc_signal"_s), sent0 + 1);
    }

    void leaveSendsFirstAndKeepsVolumes() {
        join(u"1"_s);
        // Set before the member has a connection. The volume is kept under the user's name and
        // applied when their audio track arrives.
        session->_setPeerVolume(u"ali"_s, 0.3);
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s)));
        auto *track = static_cast<fakemedia::Track *>(
            peerOf(*session, u"ali"_s)->deliverTrack()->audioTracks().first());
        QCOMPARE(track->volume, 0.3);
        // Deliberately not waited for yet: what the log of events holds at this point was sent in
        // the part of the leave that runs at once, so a slow teardown does not delay the notice to
        // the service.
        auto leaving = session->_leaveVoice();
        // "leave_voice" is out before the leave's first wait.
        QCOMPARE(host->events.last().first, u"leave_voice"_s);
        QCoro::waitFor(std::move(leaving));
        QVERIFY(!session->inVoice());
        QVERIFY(!session->localStream());
        QVERIFY(log().contains(u"release mic-1"_s));
        const QString elapsed = session->voiceElapsed();

        // Rejoin: the member's volume comes back when their audio arrives.
        join(u"1"_s);
        // The clock starts over with the new join and does not continue from the earlier stay.
        QCOMPARE(session->voiceElapsed(), u"00:00"_s);
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"ali"_s)));
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        auto *again = static_cast<fakemedia::Track *>(
            peerOf(*session, u"ali"_s)->deliverTrack()->audioTracks().first());
        auto *other = static_cast<fakemedia::Track *>(
            peerOf(*session, u"can"_s)->deliverTrack()->audioTracks().first());
        QCOMPARE(again->volume, 0.3);
        // A member whose volume was never set plays at 1.0. Setting it later acts on the track
        // already playing, 0.0 is a volume like others, and the other member's track keeps its
        // 0.3.
        QCOMPARE(other->volume, 1.0);
        session->_setPeerVolume(u"can"_s, 0.0);
        QCOMPARE(other->volume, 0.0);
        QCOMPARE(again->volume, 0.3);
        Q_UNUSED(elapsed);
    }

    // The handler is no coroutine, so its effect is checked right after the call without running
    // the event loop. A track is delivered first so that there is a remote stream to forget along
    // with the connection.
    void userLeftClosesOnlyThatConnection() {
        join(u"1"_s);
        QCoro::waitFor(session->onVoiceExistingUsers(
            QJsonObject{{u"users"_s, QJsonArray{u"ali"_s, u"can"_s}}}));
        Peer *ali = peerOf(*session, u"ali"_s);
        ali->deliverTrack();
        session->onVoiceUserLeft(QJsonObject{{u"username"_s, u"ali"_s}});
        QVERIFY(ali->closed);
        QCOMPARE(session->peerNames(), QList<QString>{u"can"_s});
        QVERIFY(!session->remoteStreamOf(u"ali"_s));
    }

    // "ali" was called from this side (pc1) and "can" called us (pc2). Only the side that offered
    // offers again; if both did, the two offers could cross.
    void failedConnectionIsOfferedAgainByTheOfferer() {
        join(u"1"_s);
        QCoro::waitFor(
            session->onVoiceExistingUsers(QJsonObject{{u"users"_s, QJsonArray{u"ali"_s}}}));
        QCoro::waitFor(session->onWebrtcSignal(offerFrom(u"can"_s)));
        // "can" fails first on purpose: if the answering side made a new connection as well, pc3
        // would be his and the name checks below would notice. The three signals are the offer to
        // "ali", the answer to "can" and the new offer to "ali".
        peerOf(*session, u"can"_s)->setState(PeerConnection::State::Failed);
        peerOf(*session, u"ali"_s)->setState(PeerConnection::State::Failed);
        QTRY_COMPARE(host->count(u"webrtc_signal"_s), 3);
        // The offerer's side replaced "ali"; the answerer waits for "can" to offer again.
        QCOMPARE(peerOf(*session, u"ali"_s)->name, u"pc3"_s);
        QCOMPARE(peerOf(*session, u"can"_s)->name, u"pc2"_s);
        QCOMPARE(host->events.last().second[u"signal"_s][u"type"_s].toString(), u"offer"_s);
    }

    // An update replaces the channel's whole list, and an emptied channel keeps its key with an
    // empty list. The update whose channel is a number is dropped. Joining does not enter the
    // member either: occupancy waits for the service's update.
    void occupancyComesFromUpdates() {
        session->onVoiceChannelUpdate(
            QJsonObject{{u"voiceChannel"_s, u"vc:4"_s}, {u"users"_s, QJsonArray{u"ali"_s}}});
        session->onVoiceChannelUpdate(
            QJsonObject{{u"voiceChannel"_s, u"vc:4"_s}, {u"users"_s, QJsonArray()}});
        session->onVoiceChannelUpdate(QJsonObject{{u"voiceChannel"_s, 4}});
        QCOMPARE(session->voiceUsers(), QVariantMap({{u"vc:4"_s, QStringList()}}));
        join(u"4"_s);
        QCOMPARE(session->voiceUsers(), QVariantMap({{u"vc:4"_s, QStringList()}}));
    }

    // Both mute states are tried because the switch brings a new track, which has to take over the
    // state of the one it replaces.
    void switchMicReplacesEverySender_data() {
        QTest::addColumn<bool>("muted");
        QTest::newRow("unmuted") << false;
        QTest::newRow("muted") << true;
    }
    void switchMicReplacesEverySender() {
        QFETCH(bool, muted);
        join(u"1"_s);
        QCoro::waitFor(session->onVoiceExistingUsers(
            QJsonObject{{u"users"_s, QJsonArray{u"ali"_s, u"ayse"_s, u"can"_s}}}));
        session->setMuted(muted);
        const qsizetype sent0 = host->count(u"webrtc_signal"_s);
        QCoro::waitFor(session->_switchMic(u"mic-9"_s, u"USB"_s));
        QCOMPARE(host->settings.selectedMicId(), u"mic-9"_s);
        QCOMPARE(host->saves, 1);
        for (const QString &pc : {u"pc1"_s, u"pc2"_s, u"pc3"_s})
            QVERIFY(log().contains(u"replace "_s + pc + u" mic-track-2"_s));
        // The old microphone is released only after the last connection has the new track; the
        // other way round, connections would for a while send a track that has ended.
        QVERIFY(log().indexOf(u"replace pc3 mic-track-2"_s) < log().indexOf(u"release mic-1"_s));
        // Replacing a sender's track needs no new offer, so the switch causes no signalling.
        QCOMPARE(host->count(u"webrtc_signal"_s), sent0);
        QCOMPARE(session->localStream()->audioTracks().first()->isEnabled(), !muted);
        QCOMPARE(host->toasts.last(), u"ok: Mikrofon: USB"_s);
    }

    // A swap refused by one connection of three: the connection already swapped gets the old
    // microphone back and the new capture is released, so every connection sends the one
    // stream that the mute button switches.
    void failedSwitchLeavesOneMicrophone() {
        join(u"1"_s);
        QCoro::waitFor(session->onVoiceExistingUsers(
            QJsonObject{{u"users"_s, QJsonArray{u"ali"_s, u"ayse"_s, u"can"_s}}}));
        // The second of three connections refuses, so the failure comes when pc1 has already been
        // swapped and there is something to undo.
        peerOf(*session, u"ayse"_s)->failReplace = true;
        QCoro::waitFor(session->_switchMic(u"mic-9"_s, u"USB"_s));
        QCOMPARE(host->toasts.last(), u"fail: Mikrofon değiştirilemedi"_s);
        QVERIFY(log().contains(u"replace pc1 mic-track-2"_s));

        MediaTrack *microphone = session->localStream()->audioTracks().first();
        QCOMPARE(microphone->id(), u"mic-track-1"_s);
        QVERIFY(microphone->isLive());
        // Asks the connections afresh at each call, so the same check serves before and after the
        // mute. One sender per connection gives three entries, which are compared by pointer with
        // the local track.
        const auto sentTracks = [&] {
            QList<MediaTrack *> tracks;
            for (const QString &name : session->peerNames())
                for (RtpSender *sender : session->peerOf(name)->senders())
                    tracks << sender->track();
            return tracks;
        };
        QCOMPARE(sentTracks(), QList<MediaTrack *>(3, microphone));
        QVERIFY(log().contains(u"stop mic-track-2"_s));
        QVERIFY(log().contains(u"release mic-2"_s));

        // The member is unmuted after the join, so this click mutes. It reaches all three
        // connections only because they share the one local track.
        session->_toggleMute();
        for (MediaTrack *track : sentTracks())
            QVERIFY(!track->isEnabled());
    }

    // Outside voice a switch captures nothing and says nothing. In voice, a failed capture leaves
    // the running microphone untouched, while the newly chosen label stays in the settings.
    void switchMicFailureAndOutsideVoice() {
        QCoro::waitFor(session->_switchMic(u"mic-2"_s, u"Dahili"_s));
        QCOMPARE(host->engine.captureCount, 0);
        QVERIFY(host->toasts.isEmpty());
        join(u"1"_s);
        host->engine.failCapture = true;
        QCoro::waitFor(session->_switchMic(u"mic-3"_s, u"Yeni"_s));
        QCOMPARE(host->toasts.last(), u"fail: Mikrofon değiştirilemedi"_s);
        QCOMPARE(host->settings.selectedMicLabel(), u"Yeni"_s);
        QVERIFY(session->localStream()->audioTracks().first()->isLive());
    }

    void micMenuChoosesAmongMicrophones() {
        host->engine.devices = {{u"in-1"_s, u"audioinput"_s, u""_s},
                                {u"out-1"_s, u"audiooutput"_s, u"Hoparlör"_s}};
        // The choice is scripted before the menu opens, since the fake host answers for the user.
        // The session is not in voice, so this also shows that a choice made there is stored.
        host->menuChoice = u"in-1"_s;
        QCoro::waitFor(session->_micMenu(QPointF()));
        QCOMPARE(host->menuShown.size(), 1);
        QCOMPARE(host->settings.selectedMicLabel(), u"Mikrofon"_s);
        host->engine.failEnumeration = true;
        // Emptied so that the record of the first menu is not taken for one shown after the failed
        // enumeration.
        host->menuShown.clear();
        QCoro::waitFor(session->_micMenu(QPointF()));
        QVERIFY(host->menuShown.isEmpty());
    }
};

// A core application without a GUI is enough, but one is needed: waiting for tasks and the ticking
// clock both depend on its event loop. The moc file is included after the class because the class
// is declared in this source file.
QTEST_GUILESS_MAIN(VoiceSessionTest)
#include "voice_session_test.moc"
