// Devices against a real PulseAudio daemon that the test starts itself: the monitors of two
// null sinks, each playing a sine, serve as microphones; two more null sinks are outputs
// whose monitors the test records.
#include "media_test_support.h"
#include "pulse_daemon.h"

#include "test_skip.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace mediatest;

namespace {
// The three tones differ, so a meter can tell from the frequency alone which source it is hearing.
constexpr int kMicAHz = 500;
constexpr int kMicBHz = 700;
constexpr int kFarEndHz = 440;

// Feeds a recorder's output into a meter.
void meter(QProcess *recorder, ToneMeter *meter) {
    // The recorder is also the context object, so the connection ends with it. The meter is held
    // by plain pointer and has to outlive the recorder's output. Samples are 16 bits wide, hence
    // the division: 1920 bytes are fed as 960 samples.
    QObject::connect(recorder, &QProcess::readyReadStandardOutput, recorder, [recorder, meter] {
        const QByteArray data = recorder->readAllStandardOutput();
        meter->feed(reinterpret_cast<const qint16 *>(data.constData()), int(data.size() / 2));
    });
}

// Trickles each side's candidates to the other and runs the offer and answer.
void negotiate(PeerConnection *near, PeerConnection *far) {
    for (auto [from, to] : {std::pair{near, far}, std::pair{far, near}})
        QObject::connect(from, &PeerConnection::iceCandidate, to,
                         [to](const IceCandidate &candidate) {
                             [](QPointer<PeerConnection> target, IceCandidate c) -> QCoro::Task<> {
                                 if (target)
                                     co_await target->addIceCandidate(c);
                             }(to, candidate);
                         });
    const SessionDescription offer = await(near->createOffer());
    await(near->setLocalDescription(offer));
    await(far->setRemoteDescription(offer));
    const SessionDescription answer = await(far->createAnswer());
    await(far->setLocalDescription(answer));
    await(near->setRemoteDescription(answer));
}

// Builds constraints in the older form, where "optional" is a list of maps with one key each. The
// three processing steps are switched off so that they can't filter or rescale the steady sine the
// test listens for.
QVariantMap captureOf(const QString &device) {
    QVariantList optional{QVariantMap{{QStringLiteral("sourceId"), device}}};
    for (const char *key : {"echoCancellation", "noiseSuppression", "autoGainControl"})
        optional.append(QVariantMap{{QString::fromLatin1(key), false}});
    return {{QStringLiteral("video"), false},
            {QStringLiteral("audio"), QVariantMap{{QStringLiteral("optional"), optional}}}};
}
} // namespace

class MediaPulseDevicesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // PulseAudio gives each sink a source named after it with ".monitor" added, so the sine
        // played into mic_a is captured from mic_a.monitor. The sinks are listed ahead of the
        // sines that name them.
        m_pulse = std::make_unique<PulseDaemon>(QStringList{
            QStringLiteral("module-null-sink sink_name=mic_a rate=48000 channels=1"),
            QStringLiteral("module-null-sink sink_name=mic_b rate=48000 channels=1"),
            QStringLiteral("module-sine sink=mic_a frequency=%1").arg(kMicAHz),
            QStringLiteral("module-sine sink=mic_b frequency=%1").arg(kMicBHz),
            QStringLiteral("module-null-sink sink_name=out_a rate=48000 "
                           "sink_properties=device.description=Speakers-A"),
            QStringLiteral("module-null-sink sink_name=out_b rate=48000 "
                           "sink_properties=device.description=Speakers-B"),
        });
        if (!m_pulse->isRunning())
            TAVRI_SKIP(QStringLiteral("no PulseAudio daemon: ") + m_pulse->failure());
        MediaEngineConfig config;
        config.syntheticAudio = false;
        config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
        m_engine = std::make_unique<GstMediaEngine>(config);
    }

    void enumeratesInputsAndOutputs() {
        const QList<MediaDeviceInfo> devices = await(m_engine->enumerateDevices());
        // An unknown id gives a default MediaDeviceInfo, so a missing device shows up as a failed
        // comparison of its kind.
        auto find = [&](const QString &id) {
            for (const MediaDeviceInfo &device : devices)
                if (device.deviceId == id)
                    return device;
            return MediaDeviceInfo{};
        };
        QCOMPARE(find(QStringLiteral("mic_a.monitor")).kind, QStringLiteral("audioinput"));
        QCOMPARE(find(QStringLiteral("mic_b.monitor")).kind, QStringLiteral("audioinput"));
        QCOMPARE(find(QStringLiteral("out_a")).kind, QStringLiteral("audiooutput"));
        QCOMPARE(find(QStringLiteral("out_a")).label, QStringLiteral("Speakers-A"));
        QCOMPARE(find(QStringLiteral("out_b")).kind, QStringLiteral("audiooutput"));
        QCOMPARE(find(QStringLiteral("out_a.monitor")).kind, QStringLiteral("audioinput"));
    }

    void captureOfAMissingDeviceFails() {
        // The device is named under "optional", yet a missing one has to fail the capture and not
        // fall back to another microphone.
        QVERIFY(fails(m_engine->getUserMedia(captureOf(QStringLiteral("no_such_mic")))));
        QVERIFY(fails(m_engine->setAudioOutput(QStringLiteral("no_such_output"))));
    }

    void switchesMicrophoneAndOutputWhileTalking() {
        // The far end is a synthetic member; this engine talks through the daemon.
        Member farEnd(kFarEndHz, false);
        QPointer<MediaStream> micA =
            await(m_engine->getUserMedia(captureOf(QStringLiteral("mic_a.monitor"))));
        PeerConnection *near = await(m_engine->createPeerConnection());
        PeerConnection *far = await(farEnd.engine->createPeerConnection());
        await(near->addTrack(micA->audioTracks().value(0), micA));
        await(far->addTrack(farEnd.stream->audioTracks().value(0), farEnd.stream));
        negotiate(near, far);

        // The far end hears the first microphone, then the second one without a new offer.
        QVERIFY2(waitUntil([&] { return farEnd.meter->hears(kMicAHz); }), "mic_a is not heard");
        // Received audio plays on the chosen output only.
        ToneMeter atA, atB;
        auto recordA = m_pulse->record(QStringLiteral("out_a.monitor"));
        auto recordB = m_pulse->record(QStringLiteral("out_b.monitor"));
        auto stopRecorders = qScopeGuard([&] {
            for (QProcess *recorder : {recordA.get(), recordB.get()}) {
                recorder->kill();
                recorder->waitForFinished();
            }
        });
        meter(recordA.get(), &atA);
        meter(recordB.get(), &atB);
        await(m_engine->setAudioOutput(QStringLiteral("out_a")));
        QVERIFY2(waitUntil([&] { return atA.hears(kFarEndHz); }), "nothing plays on out_a");
        // out_b's recorder runs too, and what it got holds none of the far end.
        QVERIFY2(waitForAudio(atB, 300), "nothing is recorded from out_b");
        QVERIFY(atB.silentAt(kFarEndHz));
        await(m_engine->setAudioOutput(QStringLiteral("out_b")));
        QVERIFY2(waitUntil([&] { return atB.hears(kFarEndHz); }), "the output did not switch");
        QVERIFY(waitUntil([&] { return atA.silentAt(kFarEndHz); }));

        QPointer<MediaStream> micB =
            await(m_engine->getUserMedia(captureOf(QStringLiteral("mic_b.monitor"))));
        for (RtpSender *sender : near->senders())
            await(sender->replaceTrack(micB->audioTracks().value(0)));
        await(micA->release());
        QVERIFY2(waitUntil([&] { return farEnd.meter->hears(kMicBHz); }), "mic_b is not heard");
        QVERIFY(waitUntil([&] { return farEnd.meter->silentAt(kMicAHz); }));

        await(near->close());
        await(far->close());
        await(micB->release());
    }

    // When the microphone comes to be sent to as many connections as make packets long, its
    // packets grow to 40 ms while it talks and it goes on being heard without a gap; the 20 ms
    // packets come back with fewer connections. (No processing here: noise suppression takes
    // a steady tone for noise.)
    void packetLengthFollowsTheNumberOfConnections() {
        MediaEngineConfig config;
        config.syntheticAudio = false;
        config.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
        config.longFramesFromPeers = 2;
        GstMediaEngine engine(config);
        QPointer<MediaStream> mic =
            await(engine.getUserMedia(captureOf(QStringLiteral("mic_a.monitor"))));
        Member first(kFarEndHz, false), second(kFarEndHz, false);
        const auto call = [&](Member &farEnd) {
            PeerConnection *near = await(engine.createPeerConnection());
            PeerConnection *far = await(farEnd.engine->createPeerConnection());
            await(near->addTrack(mic->audioTracks().value(0), mic));
            negotiate(near, far);
            return std::pair{near, far};
        };
        // Packets that reach the first member while two seconds of audio play there.
        const auto packetsOverTwoSeconds = [&] {
            const uint64_t before = packetsReceived(*first.engine);
            return waitForAudio(*first.meter, 2000) ? packetsReceived(*first.engine) - before : 0;
        };
        auto [nearFirst, farFirst] = call(first);
        QVERIFY2(waitUntil([&] { return first.meter->hears(kMicAHz); }), "mic_a is not heard");
        uint64_t packets = packetsOverTwoSeconds();
        QVERIFY2(packets >= 80, qPrintable(QString::number(packets))); // 20 ms: 50 a second

        auto [nearSecond, farSecond] = call(second);
        QVERIFY2(waitUntil([&] { return second.meter->hears(kMicAHz); }), "not heard twice");
        // 40 ms packets (25 a second) in a whole window.
        QVERIFY2(waitUntil(
                     [&] {
                         packets = packetsOverTwoSeconds();
                         return packets >= 40 && packets <= 60;
                     },
                     30000),
                 qPrintable(QString::number(packets)));
        first.meter->startRecording();
        QVERIFY(waitForAudio(*first.meter, 1000));
        QVERIFY(first.meter->hears(kMicAHz) && second.meter->hears(kMicAHz));

        await(nearSecond->close());
        await(farSecond->close());
        QVERIFY2(waitUntil([&] { return (packets = packetsOverTwoSeconds()) >= 80; }, 30000),
                 qPrintable(QString::number(packets)));
        // Changing the packet length leaves no longer gap than a few blocks.
        const auto dropout = longestDropoutMs(first.meter->takeRecording(), {kMicAHz});
        QVERIFY2(dropout && *dropout <= 200, qPrintable(QString::number(dropout.value_or(-1))));
        await(nearFirst->close());
        await(farFirst->close());
        await(mic->release());
    }

    void cleanupTestCase() {
        // The engine goes first, as it is a client of the daemon and should not lose its server
        // while it shuts down.
        m_engine.reset();
        m_pulse.reset();
    }

private:
    std::unique_ptr<PulseDaemon> m_pulse;
    std::unique_ptr<GstMediaEngine> m_engine;
};

TAVRI_TEST_GUILESS_MAIN(MediaPulseDevicesTest)
#include "media_pulse_devices_test.moc"
