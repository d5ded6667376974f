#include "platform/media/gst_local_track.h"

#include "platform/media/completion.h"
#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_devices.h"
#include "platform/media/gst_util.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <utility>

namespace {
constexpr int kStartTimeoutMs = 5000;
}

// Creates no elements yet. The unique prefix keeps the names of several captures apart in the one
// pipeline, and start() uses it to pick out this capture's errors.
GstLocalTrack::GstLocalTrack(GstAudioGraph *graph, CaptureSettings settings, int defaultToneHz,
                             AudioTap captureTap, QObject *parent)
    : MediaTrack(parent), _graph(graph), _settings(std::move(settings)),
      _defaultToneHz(defaultToneHz), _captureTap(std::move(captureTap)),
      _id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      _prefix(graph->uniqueName(QStringLiteral("mic"))) {
}

// Drops only our own references. After stopAndWait() the list is empty and the loop does nothing.
GstLocalTrack::~GstLocalTrack() {
    // Normally stopped already; at engine shutdown the pipeline is stopped as a whole.
    for (GstElement *element : std::as_const(_elements))
        gst_object_unref(element);
}

GstElement *GstLocalTrack::makeSource() {
    const QString name = _prefix + QStringLiteral("-src");
    if (!_graph->synthetic()) {
        GstElement *source = gstutil::make(audioSourceFactory, name);
        if (!_settings.deviceId.isEmpty())
            g_object_set(source, "device", _settings.deviceId.toUtf8().constData(), nullptr);
        return source;
    }
    static const QRegularExpression tone(QStringLiteral("^synthetic-tone-(\\d+)$"));
    int hz = _defaultToneHz;
    bool ticks = _settings.deviceId == QLatin1String("synthetic-ticks");
    if (!_settings.deviceId.isEmpty() && !ticks) {
        const auto match = tone.match(_settings.deviceId);
        if (!match.hasMatch())
            throw MediaError(QStringLiteral("no microphone %1").arg(_settings.deviceId));
        hz = match.captured(1).toInt();
    }
    GstElement *source = gstutil::make("audiotestsrc", name);
    g_object_set(source, "is-live", TRUE, "freq", double(ticks ? 1000 : hz), "volume",
                 ticks ? 0.8 : 0.3, nullptr);
    if (ticks) {
        gst_util_set_object_arg(G_OBJECT(source), "wave", "ticks");
        g_object_set(source, "tick-interval", guint64(600 * GST_MSECOND), "sine-periods-per-tick",
                     guint(20), nullptr);
    }
    return source;
}

// The source delivers one Opus frame per buffer: the encoder cannot send before a frame is
// whole anyway, and every buffer costs a pass through the whole capture chain.
void GstLocalTrack::configureCaptureBlock(GstElement *source, int blockMs) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "samplesperbuffer"))
        g_object_set(source, "samplesperbuffer", 48 * blockMs, nullptr); // a synthetic one
    else
        configureDeviceElement(source, gint64(std::max(40, 2 * blockMs) * 1000),
                               gint64(blockMs * 1000));
}

void GstLocalTrack::build() {
    GstElement *source = makeSource();
    _source = source;
    _blockMs = _settings.opusFrameMs;
    configureCaptureBlock(source, _blockMs);
    _elements.append(source);
    auto add = [this](const char *factory, const char *suffix) {
        GstElement *element = gstutil::make(factory, _prefix + QLatin1String(suffix));
        _elements.append(element);
        return element;
    };
    GstElement *convert = add("audioconvert", "-convert");
    GstElement *resample = add("audioresample", "-resample");
    GstElement *caps = add("capsfilter", "-caps");
    GstCaps *raw = gstutil::rawAudioCaps();
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);

    QList<GstElement *> chain{source, convert, resample, caps};
    // The gate (a probe on the converted audio) comes before anything costly.
    const bool processing =
        _settings.echoCancellation || _settings.noiseSuppression || _settings.autoGainControl;
    if (processing) {
        GstElement *dsp = add("webrtcdsp", "-dsp");
        if (_settings.echoCancellation) {
            _echoProbe = _graph->acquireEchoProbe();
            if (_echoProbe.isEmpty())
                qWarning("media: too many captures at once, this one runs without echo "
                         "cancellation");
        }
        g_object_set(dsp, "probe", _echoProbe.toUtf8().constData(), "echo-cancel",
                     gboolean(!_echoProbe.isEmpty()), "noise-suppression",
                     gboolean(_settings.noiseSuppression), "gain-control",
                     gboolean(_settings.autoGainControl), nullptr);
        chain.append(dsp);
    }
    GstElement *encoder = add("opusenc", "-opus");
    // Redundancy for lost packets is switched on, and sized by what the peers report lost
    // (setLossHint): none on a clean network.
    g_object_set(encoder, "bitrate", 32000, "dtx", TRUE, "inband-fec", TRUE,
                 "packet-loss-percentage", _lossHint, "complexity", _settings.opusComplexity,
                 nullptr);
    _encoder = encoder;
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    _frameMs = 0;
    choosePacketDuration();
    _tee = add("tee", "-tee");
    g_object_set(_tee, "allow-not-linked", TRUE, nullptr);
    chain << encoder << _tee;

    GstBin *bin = GST_BIN(_graph->pipeline());
    for (GstElement *element : chain)
        gst_bin_add(bin, element);
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (!gst_element_link(chain[i - 1], chain[i]))
            throw MediaError(QStringLiteral("cannot link the capture chain"));
    if (_captureTap)
        installCaptureTap(caps);
    installGate(caps);
}

// A closed gate still lets a frame of silence through every few hundred milliseconds, as a
// silent speaker's discontinuous transmission does: the connections keep sending now and
// then, so each peer keeps its receiver reports about them coming, and its reports tell the
// senders what the network loses.
void GstLocalTrack::installGate(GstElement *after) {
    struct Gate {
        std::shared_ptr<std::atomic<bool>> open;
        bool closed = false; // the rest on the capture thread only
        GstClockTime lastPassed = GST_CLOCK_TIME_NONE;
    };
    GstPad *pad = gst_element_get_static_pad(after, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            constexpr GstClockTime kSilenceEvery = 400 * GST_MSECOND;
            auto *gate = static_cast<Gate *>(data);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            const GstClockTime at = GST_BUFFER_PTS(buffer);
            if (!gate->open->load(std::memory_order_relaxed)) {
                const bool due = !GST_CLOCK_TIME_IS_VALID(gate->lastPassed) ||
                                 !GST_CLOCK_TIME_IS_VALID(at) ||
                                 at >= gate->lastPassed + kSilenceEvery;
                if (!due) {
                    gate->closed = true;
                    return GST_PAD_PROBE_DROP;
                }
                // Silence, never what the microphone heard.
                buffer = gst_buffer_make_writable(buffer);
                GstMapInfo map;
                if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
                    std::fill_n(map.data, map.size, guint8(0));
                    gst_buffer_unmap(buffer, &map);
                }
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
            }
            gate->lastPassed = at;
            if (std::exchange(gate->closed, false)) {
                // Audio again after a pause: the elements after resume from here.
                buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
            }
            return GST_PAD_PROBE_OK;
        },
        new Gate{_open}, [](gpointer data) { delete static_cast<Gate *>(data); });
    gst_object_unref(pad);
}

// Hands each raw buffer to the tap on the streaming thread, taken ahead of the processing and the
// mute, so the tap hears the microphone even while the track is disabled. The probe keeps a plain
// pointer to the track, so the elements must have stopped before the track is destroyed.
void GstLocalTrack::installCaptureTap(GstElement *after) {
    GstPad *pad = gst_element_get_static_pad(after, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *pad, GstPadProbeInfo *info, gpointer self) -> GstPadProbeReturn {
            auto *track = static_cast<GstLocalTrack *>(self);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstElement *element = gst_pad_get_parent_element(pad);
            if (!element)
                return GST_PAD_PROBE_OK;
            // Base time plus timestamp turns the buffer's time in the stream into pipeline clock
            // time, e.g. 5 s and 20 ms give 5.02 s, which can be compared with other elements on
            // the same clock.
            const qint64 clockTime =
                qint64(gst_element_get_base_time(element)) + qint64(GST_BUFFER_PTS(buffer));
            gst_object_unref(element);
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // The tap gets a sample count, not bytes: 1920 bytes are 960 samples. The data is
                // valid only until the unmap below.
                track->_captureTap(clockTime, reinterpret_cast<const qint16 *>(map.data),
                                   int(map.size / sizeof(qint16)));
                gst_buffer_unmap(buffer, &map);
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
}

QCoro::Task<> GstLocalTrack::start() {
    std::exception_ptr unbuilt;
    try {
        build(); // throws for an unknown synthetic device or a missing plugin
    } catch (const MediaError &) {
        // co_await is not allowed inside a catch handler, so the exception is kept and thrown
        // again after the cleanup.
        unbuilt = std::current_exception();
    }
    if (unbuilt) {
        co_await stopAndWait(); // whatever was added already
        std::rethrow_exception(unbuilt);
    }

    // The capture has started once the first encoded frame reaches the tee; a source error
    // or silence from the device for too long means it has not.
    Completion<bool> started;
    QPointer<GstLocalTrack> self(this);
    GstPad *teeSink = gst_element_get_static_pad(_tee, "sink");
    struct ProbeContext {
        QPointer<GstAudioGraph> graph;
        Completion<bool> started;
    };
    // The probe fires on a streaming thread, so it only posts the result to the graph. It removes
    // itself after the first buffer, and the destroy callback then frees its context.
    gst_pad_add_probe(
        teeSink, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *context = static_cast<ProbeContext *>(data);
            gstutil::post(context->graph.data(),
                          [started = context->started]() mutable { started.resolve(true); });
            return GST_PAD_PROBE_REMOVE;
        },
        new ProbeContext{_graph, started},
        [](gpointer data) { delete static_cast<ProbeContext *>(data); });
    gst_object_unref(teeSink);

    // The trailing dash keeps a prefix such as mic1 from also matching the elements of mic10.
    const QString prefix = _prefix + QLatin1Char('-');
    auto errors =
        connect(_graph, &GstAudioGraph::elementError, this,
                [started, prefix](const QString &element, const QString &message) mutable {
                    if (element.startsWith(prefix))
                        started.fail(QStringLiteral("capture failed: ") + message);
                });
    // Nothing cancels this timer, so it also fires after a good start; the first outcome is the
    // one that counts.
    QTimer::singleShot(kStartTimeoutMs, this, [started]() mutable {
        started.fail(QStringLiteral("the microphone delivers no audio"));
    });

    // Opening the device talks to the sound server: not on the Qt thread.
    const QList<GstElement *> elements = _elements;
    // Starts from the tee back to the source, so that every element is ready before the one ahead
    // of it pushes data. The worker walks a copied list, as stopAndWait() empties _elements.
    const std::function<void()> open = [elements] {
        for (qsizetype i = elements.size() - 1; i >= 0; --i)
            gst_element_sync_state_with_parent(elements[i]);
    };
    co_await _graph->offMainThread(open);

    std::exception_ptr failure;
    try {
        co_await started;
    } catch (const MediaError &) {
        failure = std::current_exception();
    }
    // The track may have been deleted during the waits, so its members are off limits until this
    // check.
    if (!self)
        throw MediaError(QStringLiteral("the capture was abandoned"));
    disconnect(errors);
    if (failure) {
        co_await stopAndWait();
        std::rethrow_exception(failure);
    }
    // Set last: requestBranch() gives out nothing before audio flows, and a start that failed does
    // not emit ended().
    _live = true;
}

void GstLocalTrack::setLossHint(int percent) {
    percent = std::clamp(percent, 0, 50);
    if (percent == _lossHint)
        return;
    _lossHint = percent;
    if (_encoder)
        g_object_set(_encoder, "packet-loss-percentage", percent, nullptr);
}

void GstLocalTrack::setEnabled(bool enabled) {
    _enabled = enabled;
    _open->store(enabled, std::memory_order_relaxed);
}

GstPad *GstLocalTrack::requestBranch() {
    if (!_live || !_tee)
        return nullptr;
    GstPad *branch = gst_element_request_pad_simple(_tee, "src_%u");
    if (branch) {
        ++_branches;
        choosePacketDuration();
    }
    return branch;
}

void GstLocalTrack::choosePacketDuration() {
    const bool large =
        _settings.longFramesFromPeers > 0 && _branches >= _settings.longFramesFromPeers;
    const int frameMs = large ? std::max(40, _settings.opusFrameMs) : _settings.opusFrameMs;
    if (!_encoder || frameMs == _frameMs)
        return;
    _frameMs = frameMs;
    // The encoder takes it from its next frame on; the receivers follow each packet's own.
    gst_util_set_object_arg(G_OBJECT(_encoder), "frame-size",
                            QByteArray::number(frameMs).constData());
    if (_live)
        followPacketDuration();
}

// The device hands over one packet's worth of audio at a time where it can: each block wakes
// the capture thread once and goes through the processing in one pass. A synthetic source
// takes a new block size from its next buffer on. A sound server's device would have to be
// closed and opened again for one, and a live source opened again inside the playing
// pipeline sometimes never delivers another buffer: the member would go unheard without
// knowing it. So a device keeps the block it was opened with, and the encoder gathers
// longer packets from several blocks.
void GstLocalTrack::followPacketDuration() {
    if (!_source || _blockMs == _frameMs || !_graph->synthetic())
        return;
    _blockMs = _frameMs;
    configureCaptureBlock(_source, _blockMs);
}

void GstLocalTrack::releaseBranch(GstPad *branch) {
    if (!branch)
        return;
    if (_branches > 0) {
        --_branches;
        choosePacketDuration();
    }
    if (_tee && GST_OBJECT_PARENT(branch) == GST_OBJECT(_tee))
        gst_element_release_request_pad(_tee, branch);
    gst_object_unref(branch);
}

// The guard is a parameter and not a lambda capture: parameters are copied into the coroutine,
// while the lambda object with its captures is gone at the end of the statement.
void GstLocalTrack::stop() {
    // Fire and forget: the graph finishes the teardown even if this object goes first.
    [](QPointer<GstLocalTrack> self) -> QCoro::Task<> { co_await self->stopAndWait(); }(this);
}

QCoro::Task<> GstLocalTrack::stopAndWait() {
    const bool wasLive = _live;
    _live = false;
    const QList<GstElement *> elements = std::exchange(_elements, {});
    _tee = _encoder = _source = nullptr;
    if (wasLive)
        emit ended();
    GstAudioGraph *graph = _graph;
    const QString probe = std::exchange(_echoProbe, {});
    if (!elements.isEmpty())
        co_await graph->discard(elements);
    if (!probe.isEmpty())
        graph->releaseEchoProbe(probe); // the canceller let go of it when it stopped
}
