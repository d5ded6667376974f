// The client's library makes its voice engine from the GStreamer engine library beside it,
// loaded the first time an engine is made: before that no GStreamer library is in the
// process, after it the engine captures and releases a microphone. The program links only
// the client's library, as the client does.
#include "platform/media/media_engine.h"
#include "platform/media/media_stream.h"

#include "test_skip.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

namespace {

// The shared objects mapped into this process whose file name holds `part`.
QStringList mapped(const QString &part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(QLatin1Char('/'), -1).contains(part) &&
            !found.contains(path))
            found.append(path);
    }
    return found;
}

} // namespace

class MediaEngineLoadTest : public QObject {
    Q_OBJECT

private slots:
    void loadsTheEngineLibraryOnFirstUse() {
        QCOMPARE(mapped(QStringLiteral("libgst")), QStringList());
        QCOMPARE(mapped(QStringLiteral("tavri_media_gst")), QStringList());

        MediaEngineConfig config;
        config.syntheticAudio = true;
        std::unique_ptr<MediaEngine> engine = createMediaEngine(config);
        QVERIFY(engine);
        const QStringList module = mapped(QStringLiteral("libtavri_media_gst.so"));
        QCOMPARE(module.size(), 1);
        const QStringList client = mapped(QStringLiteral("libtavri_core.so"));
        QCOMPARE(client.size(), 1);
        QCOMPARE(module.first().section(u'/', 0, -2), client.first().section(u'/', 0, -2));
        QVERIFY(!mapped(QStringLiteral("libgstreamer-1.0")).isEmpty());

        QString error;
        MediaStream *stream = nullptr;
        try {
            stream = QCoro::waitFor(engine->getUserMedia({{QStringLiteral("audio"), true}}));
        } catch (const MediaError &e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(stream, qPrintable(error));
        QCOMPARE(stream->audioTracks().size(), 1);
        QCoro::waitFor(stream->release());
    }
};

TAVRI_TEST_GUILESS_MAIN(MediaEngineLoadTest)
#include "media_engine_load_test.moc"
