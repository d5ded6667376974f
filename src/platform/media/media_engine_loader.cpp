#include "platform/media/media_engine.h"
#include "platform/media/opus_size_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

// The GStreamer engine is a library of its own, beside the client, loaded the first time an
// engine is made: until someone joins a voice channel or opens the sound settings, the client
// runs without GStreamer and the libraries it brings.
namespace {

using EngineFactory = MediaEngine *(*)(const MediaEngineConfig *);
const QString engineLibrary = QStringLiteral("tavri_media_gst");

// What an installation without its engine library gives: every operation fails.
class MissingMediaEngine : public MediaEngine {
public:
    explicit MissingMediaEngine(QString reason) : _reason(std::move(reason)) {}

    QCoro::Task<MediaStream *> getUserMedia(QVariantMap) override {
        throw MediaError(_reason);
        co_return nullptr;
    }
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override {
        throw MediaError(_reason);
        co_return {};
    }
    QCoro::Task<> setAudioOutput(QString) override {
        throw MediaError(_reason);
        co_return;
    }
    QCoro::Task<PeerConnection *> createPeerConnection(QVariantMap) override {
        throw MediaError(_reason);
        co_return nullptr;
    }

private:
    QString _reason;
};

struct LoadedFactory {
    EngineFactory make = nullptr;
    QString error;
};

// The folder of the client's library, where the engine library is installed beside it (and
// sits in the build tree); empty where the platform cannot tell.
QString clientLibraryFolder() {
#ifdef Q_OS_UNIX
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&clientLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return {};
}

// Beside the client's library first, then in the program's folder (on Windows, where the
// libraries sit beside the program). Only there: a library found by bare name on a search
// path (the working folder among them, on Windows) could be anyone's code.
LoadedFactory loadFactory() {
    QStringList candidates;
    if (const QString folder = clientLibraryFolder(); !folder.isEmpty())
        candidates << QDir(folder).filePath(engineLibrary);
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(engineLibrary);
    LoadedFactory loaded{nullptr, QStringLiteral("no folder to look in")};
    for (const QString &file : std::as_const(candidates)) {
        // The library stays loaded: QLibrary unloads only when asked to.
        QLibrary library(file);
        loaded.make = reinterpret_cast<EngineFactory>(library.resolve("tavri_create_media_engine"));
        if (loaded.make)
            return loaded;
        loaded.error = library.errorString();
    }
    return loaded;
}

} // namespace

std::unique_ptr<MediaEngine> createMediaEngine(const MediaEngineConfig &config) {
    // The Opus size cache belongs to the client's library, in the program's global scope,
    // where libopus (loaded by GStreamer later) finds it.
    opussizes::keep();
    static const LoadedFactory factory = loadFactory();
    if (!factory.make) {
        qWarning("the voice engine library could not be loaded: %s", qUtf8Printable(factory.error));
        return std::make_unique<MissingMediaEngine>(
            QStringLiteral("the voice engine library could not be loaded: ") + factory.error);
    }
    return std::unique_ptr<MediaEngine>(factory.make(&config));
}
