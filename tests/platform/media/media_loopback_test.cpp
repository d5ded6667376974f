// Two engines in one process talk over real ICE on the loopback interface; what each one
// sends is measured at the other's output.
#include "media_test_support.h"

#include "test_skip.h"

#include <QTest>

using namespace mediatest;

class MediaLoopbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_alice = std::make_unique<Member>(440);
        m_bob = std::make_unique<Member>(880);
        m_link = connectMembers(*m_alice, *m_bob);
        QVERIFY(m_link && m_link->trackAtAnswerer);
    }

    void eachHearsTheOthersTone() {
        QVERIFY2(waitUntil([&] { return m_bob->meter->hears(440); }), "Bob does not hear Alice");
        QVERIFY2(waitUntil([&] { return m_alice->meter->hears(880); }), "Alice does not hear Bob");
        QVERIFY(!m_alice->meter->hears(440)); // nobody hears their own microphone
        QCOMPARE(m_link->candidatesWithoutMid, 0);
        // Nobody asks the local network's router for port mappings.
        QVERIFY(!m_alice->engine->asksForPortMappings() && !m_bob->engine->asksForPortMappings());
        // The far end sees the track in the stream it was sent with.
        QCOMPARE(m_link->streamAtAnswerer, m_alice->stream->id());
    }

    void muteSilencesAndUnmuteResumes() {
        MediaTrack *microphone = m_alice->stream->audioTracks().value(0);
        QVERIFY(microphone);
        // Packets from Alice that reach Bob while his output plays two seconds of audio.
        const auto packetsOverTwoSeconds = [&] {
            const uint64_t before = packetsReceived(*m_bob->engine);
            return waitForAudio(*m_bob->meter, 2000) ? packetsReceived(*m_bob->engine) - before : 0;
        };
        QVERIFY2(packetsOverTwoSeconds() >= 80, "an open microphone sends 50 packets a second");
        m_bob->meter->startRecording();
        microphone->setEnabled(false);
        QVERIFY2(waitUntil([&] { return m_bob->meter->silentAt(440); }), "mute did not silence");
        // Muted, it sends next to nothing: discontinuous transmission.
        const uint64_t whileMuted = packetsOverTwoSeconds();
        QVERIFY2(whileMuted <= 10, qPrintable(QString::number(whileMuted)));
        QVERIFY(m_alice->meter->hears(880));       // the other direction is untouched
        QVERIFY(waitForAudio(*m_bob->meter, 400)); // the silence lasts that long
        microphone->setEnabled(true);
        QVERIFY2(waitUntil([&] { return m_bob->meter->hears(440); }, 3000),
                 "unmute did not bring the tone back at once");
        // Enough of the tone after it for the recording to tell tone from silence.
        QVERIFY(waitForAudio(*m_bob->meter, 1500));
        // The silence is seen as such in the recording, as long as it lasted.
        const auto dropout = longestDropoutMs(m_bob->meter->takeRecording(), {440});
        QVERIFY2(dropout, "Alice was never heard");
        QVERIFY(*dropout >= 400);
    }

    void disabledRemoteTrackIsNotPlayed() {
        MediaTrack *fromAlice = m_link->trackAtAnswerer;
        QVERIFY(fromAlice && fromAlice->isRemote());
        fromAlice->setEnabled(false);
        QVERIFY(waitUntil([&] { return m_bob->meter->silentAt(440); }));
        fromAlice->setEnabled(true);
        QVERIFY(waitUntil([&] { return m_bob->meter->hears(440); }, 3000));
    }

    void replaceTrackSwitchesTheMicrophoneWithoutRenegotiation() {
        QPointer<MediaStream> previous = m_alice->stream;
        MediaStream *next = m_alice->capture(660);
        const QList<RtpSender *> senders = m_link->offerer->senders();
        QCOMPARE(senders.size(), 1);
        QCOMPARE(senders.first()->track(), previous->audioTracks().value(0));
        await(senders.first()->replaceTrack(next->audioTracks().value(0)));
        QCOMPARE(senders.first()->track(), next->audioTracks().value(0));
        await(previous->release());
        m_alice->stream = next;
        QVERIFY2(waitUntil([&] { return m_bob->meter->hears(660); }, 5000),
                 "the new microphone is not heard");
        QVERIFY(waitUntil([&] { return m_bob->meter->silentAt(440); }, 5000));
        QCOMPARE(m_link->offerer->connectionState(), PeerConnection::State::Connected);
    }

    void replacingWithAnEndedTrackFails() {
        MediaStream *spare = m_alice->capture(660);
        MediaTrack *track = spare->audioTracks().value(0);
        track->stop();
        QVERIFY(!track->isLive());
        QVERIFY(fails(m_link->offerer->senders().first()->replaceTrack(track)));
        QVERIFY(m_link->offerer->senders().first()->track() ==
                m_alice->stream->audioTracks().value(0));
        await(spare->release());
    }

    void closingEndsTheReceivedTrack() {
        QPointer<MediaTrack> fromBob = m_link->trackAtOfferer;
        QVERIFY(fromBob && fromBob->isLive());
        closeLink(*m_link);
        QVERIFY(!fromBob || !fromBob->isLive());
        QVERIFY(waitUntil(
            [&] { return m_bob->meter->silentAt(440) && m_alice->meter->silentAt(880); }));
        QVERIFY(waitUntil([&] { return !m_link->offerer && !m_link->answerer; }));
    }

    // The audio processor sits in a capture with processing asked for, and is left out of
    // one with all of it switched off.
    void processingPutsTheAudioProcessorInOrLeavesItOut() {
        const auto processors = [](const Member &m) {
            return m.engine->elementFactories().count(QStringLiteral("webrtcdsp"));
        };
        QCOMPARE(processors(*m_alice), 1);
        Member plain(660, false);
        QCOMPARE(processors(plain), 0);
        QVERIFY(plain.engine->elementFactories().contains(QStringLiteral("opusenc")));
    }

    void cleanupTestCase() {
        m_link.reset();
        m_alice.reset();
        m_bob.reset();
    }

private:
    std::unique_ptr<Member> m_alice;
    std::unique_ptr<Member> m_bob;
    std::unique_ptr<Link> m_link;
};

TAVRI_TEST_GUILESS_MAIN(MediaLoopbackTest)
#include "media_loopback_test.moc"
