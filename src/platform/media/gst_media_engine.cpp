#include "platform/media/gst_media_engine.h"

#include "platform/media/audio_constraints.h"
#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_devices.h"
#include "platform/media/gst_local_track.h"
#include "platform/media/gst_peer_connection.h"
#include "platform/media/opus_size_cache.h"
#include "platform/media/sdp_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <algorithm>

namespace {

// A captured stream: releasing it stops its tracks and frees the devices.
class GstLocalStream : public MediaStream {
public:
    using MediaStream::MediaStream;

    // Stops the tracks one after another. Each wait gives other code a chance to delete tracks or
    // the stream itself, hence the guarded copy of the list and the check after every track.
    QCoro::Task<> release() override {
        QPointer<GstLocalStream> self(this);
        const QList<MediaTrack *> current = tracks();
        const QList<QPointer<MediaTrack>> owned(current.cbegin(), current.cend());
        for (const QPointer<MediaTrack> &track : owned) {
            if (auto *local = qobject_cast<GstLocalTrack *>(track.data()))
                co_await local->stopAndWait();
            if (!self)
                co_return;
        }
        // Deletes the tracks too, as they are children of the stream. The deletion is deferred
        // because this coroutine still runs on the object.
        deleteLater();
    }
};

// Returns the first "stun:" URL in list order, or an empty string when there is none. Other
// schemes such as "turn:" and "stuns:" are passed over, and "urls" may be one string or a list.
QString stunFrom(const QVariantMap &configuration) {
    for (const QVariant &server : configuration.value(QStringLiteral("iceServers")).toList()) {
        const QVariant urls = server.toMap().value(QStringLiteral("urls"));
        const QStringList list = urls.typeId() == QMetaType::QString ? QStringList{urls.toString()}
                                                                     : urls.toStringList();
        for (const QString &url : list)
            if (url.startsWith(QLatin1String("stun:"), Qt::CaseInsensitive))
                return url;
    }
    return {};
}

} // namespace

// The entry the client's loader looks for (see media_engine_loader.cpp).
extern "C" Q_DECL_EXPORT MediaEngine *tavri_create_media_engine(const MediaEngineConfig *config) {
    // The constructor takes the config by value, so the caller's copy may go after the call. The
    // engine has no parent and belongs to the caller.
    return new GstMediaEngine(*config);
}

GstMediaEngine::GstMediaEngine(MediaEngineConfig config, QObject *parent)
    : MediaEngine(parent), _config(std::move(config)) {
    gst_init(nullptr, nullptr);
    opussizes::keep();
    JitterBuffer::Settings jitter;
    jitter.minDelayMs = std::clamp(_config.jitterMinDelayMs, 0, 200);
    _graph = std::make_unique<GstAudioGraph>(
        _config.syntheticAudio, std::clamp(_config.outputBlockMs, 5, 20), jitter, nullptr);
    // Receiver reports come every few seconds.
    _lossHints.setInterval(2000);
    connect(&_lossHints, &QTimer::timeout, this, &GstMediaEngine::updateLossHints);
}

// The captures add as much redundancy as the worst link loses: a peer's lost packet is then
// restored from the next one. The hint falls back slowly once the losses end.
void GstMediaEngine::updateLossHints() {
    const QList<GstPeerConnection *> connections = findChildren<GstPeerConnection *>();
    if (connections.isEmpty()) {
        _lossHints.stop();
        return;
    }
    int worst = 0;
    for (const GstPeerConnection *connection : connections)
        worst = std::max(worst, connection->reportedLossPercent());
    _lossHint = std::max(worst, _lossHint / 2);
    for (GstLocalTrack *track : findChildren<GstLocalTrack *>())
        track->setLossHint(_lossHint);
}

GstMediaEngine::~GstMediaEngine() {
    // Stop every element first; then streams and connections only drop their references.
    _graph->shutdown();
    // What the worker and the streaming threads posted before they stopped (finished jobs,
    // probes removed with the pipeline) is delivered now, while everything it resumes exists.
    QCoreApplication::sendPostedEvents(_graph.get(), QEvent::MetaCall);
    // Children are deleted here and not left to the QObject destructor, which runs only after the
    // _graph member is gone, while streams and connections still point to the graph. The list is
    // copied because each deleted child removes itself from children().
    const QObjectList owned = children();
    qDeleteAll(owned);
    _graph.reset();
}

// The pointer returned stays owned by the engine; a caller that waits again must not assume it
// still exists.
QCoro::Task<GstAudioGraph *> GstMediaEngine::startedGraph() {
    QPointer<GstMediaEngine> self(this);
    co_await _graph->ensureStarted();
    if (!self)
        throw MediaError(QStringLiteral("the engine is gone"));
    co_return _graph.get();
}

void GstMediaEngine::setOutputTap(AudioTap tap) {
    _graph->setOutputTap(std::move(tap));
}

void GstMediaEngine::setCaptureTap(AudioTap tap) {
    _captureTap = std::move(tap);
}

// Walks the pipeline while other threads may be changing it, so the iterator can ask for a restart
// at any step.
QStringList GstMediaEngine::elementFactories() const {
    QStringList names;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(_graph->pipeline()));
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            if (GstElementFactory *factory = gst_element_get_factory(element))
                names << QString::fromUtf8(gst_plugin_feature_get_name(factory));
            // Drops the reference to the element and leaves the value ready for the next step.
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            // The pipeline changed during the walk and it starts over, so the names collected so
            // far would be listed twice.
            names.clear();
            gst_iterator_resync(it);
            break;
        // Covers the normal end as well as an iterator error; a break alone would leave only the
        // switch.
        default:
            more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return names;
}

bool GstMediaEngine::asksForPortMappings() const {
    bool asks = false;
    for (const GstPeerConnection *connection : findChildren<GstPeerConnection *>())
        asks = asks || connection->asksForPortMappings();
    return asks;
}

std::vector<JitterBuffer::Stats> GstMediaEngine::receiveStats() const {
    return _graph->playout()->streamStats();
}

QCoro::Task<MediaStream *> GstMediaEngine::getUserMedia(QVariantMap request) {
    auto settings = captureSettingsFrom(request);
    if (!settings)
        throw MediaError(QStringLiteral("only audio can be captured"));
    settings->opusFrameMs =
        _config.opusFrameMs == 10 || _config.opusFrameMs == 40 ? _config.opusFrameMs : 20;
    // A synthetic tone is steady: with less than full effort the encoder takes it for
    // background noise and stops sending it, where a voice would be sent.
    settings->longFramesFromPeers = std::max(0, _config.longFramesFromPeers);
    settings->opusComplexity =
        _config.syntheticAudio ? 10 : std::clamp(_config.opusComplexity, 0, 10);
    // A synthetic tone is steady: with less than full effort the encoder takes it for
    // background noise and stops sending it, where a voice would be sent.
    settings->longFramesFromPeers = std::max(0, _config.longFramesFromPeers);
    settings->opusComplexity =
        _config.syntheticAudio ? 10 : std::clamp(_config.opusComplexity, 0, 10);
    GstAudioGraph *graph = co_await startedGraph();
    auto *stream = new GstLocalStream(QUuid::createUuid().toString(QUuid::WithoutBraces), this);
    auto *track = new GstLocalTrack(graph, *settings, _config.syntheticToneHz, _captureTap, stream);
    track->setLossHint(_lossHint);
    stream->addTrack(track);
    QPointer<GstLocalStream> guard(stream);
    try {
        co_await track->start();
    } catch (const MediaError &) {
        delete guard.data();
        throw;
    }
    if (!guard)
        throw MediaError(QStringLiteral("the engine is gone"));
    co_return stream;
}

QCoro::Task<QList<MediaDeviceInfo>> GstMediaEngine::enumerateDevices() {
    if (_config.syntheticAudio)
        co_return syntheticAudioDevices();
    QList<MediaDeviceInfo> devices;
    // Named, not a temporary: GCC 12 mishandles temporaries inside co_await expressions.
    const std::function<void()> probe = [&devices] { devices = probeAudioDevices(); };
    co_await _graph->offMainThread(probe);
    co_return devices;
}

// A named device is looked up before the graph is started, so an unknown id throws without
// touching the running output. An empty id skips the lookup and is passed on as it is.
QCoro::Task<> GstMediaEngine::setAudioOutput(QString deviceId) {
    QPointer<GstMediaEngine> self(this);
    if (!deviceId.isEmpty()) {
        const QList<MediaDeviceInfo> devices = co_await enumerateDevices();
        if (!self)
            co_return;
        // The kind must match as well, so the id of a microphone is refused.
        const bool known = std::any_of(devices.cbegin(), devices.cend(), [&](const auto &device) {
            return device.kind == QLatin1String("audiooutput") && device.deviceId == deviceId;
        });
        if (!known)
            throw MediaError(QStringLiteral("no output device %1").arg(deviceId));
    }
    GstAudioGraph *graph = co_await startedGraph();
    co_await graph->switchOutput(deviceId);
}

QCoro::Task<PeerConnection *> GstMediaEngine::createPeerConnection(QVariantMap configuration) {
    QString stun = stunFrom(configuration);
    if (stun.isEmpty())
        stun = _config.stunServer;
    const PeerSettings settings{sdptext::stunUriForWebrtcbin(stun), _config.iceLocalAddresses};
    GstAudioGraph *graph = co_await startedGraph();
    QPointer<GstPeerConnection> connection = new GstPeerConnection(graph, settings, this);
    std::exception_ptr failure;
    try {
        co_await connection->start();
    } catch (const MediaError &) {
        failure = std::current_exception();
    }
    if (failure || !connection) {
        delete connection.data();
        std::rethrow_exception(
            failure ? failure
                    : std::make_exception_ptr(MediaError(QStringLiteral("the engine is gone"))));
    }
    if (!_lossHints.isActive())
        _lossHints.start();
    co_return connection.data();
}
