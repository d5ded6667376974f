#include "platform/media/gst_audio_graph.h"

#include "platform/media/completion.h"
#include "platform/media/gst_queue_bypass.h"
#include "platform/media/gst_util.h"

#include <QDebug>
#include <memory>

namespace {
constexpr int kEchoProbes = 3;
} // namespace

// Time the output sink allows for processing before a buffer is due (GStreamer's default
// for live pipelines is 20 ms, all of it added to the mouth-to-ear delay).
const guint64 GstAudioGraph::kSinkDeadlineNs = 5 * GST_MSECOND;

GstAudioGraph::GstAudioGraph(bool synthetic, int outputBlockMs, JitterBuffer::Settings jitter,
                             QObject *parent)
    : QObject(parent), _synthetic(synthetic), _outputBlockMs(outputBlockMs),
      // webrtcdsp finds its probe by name across the process, so the name is unique.
      _probeName(QStringLiteral("tavri-echo-probe-%1").arg(quintptr(this), 0, 16)),
      // Device elements come and go and switch devices while playing; the system clock
      // keeps running time steady through all of that.
      _clock(gst_system_clock_obtain()),
      _playout(std::make_unique<GstPlayout>(outputBlockMs, jitter, _clock)) {
    _probeTaken.fill(false, kEchoProbes);
    _worker.setMaxThreadCount(1);
    _worker.setExpiryTimeout(2000);
}

GstAudioGraph::~GstAudioGraph() {
    shutdown();
    _playout.reset();
    gst_object_unref(_clock);
    // The worker's answers were posted to this object and die with it: whoever still waits
    // for one is told the engine is gone, so no caller stays suspended for ever.
    const QString gone = QStringLiteral("the media engine has shut down");
    if (_started)
        _started->resolve(gone);
    for (Completion<bool> &done : std::exchange(_pendingWork, {}))
        done.fail(gone);
}

QString GstAudioGraph::uniqueName(const QString &prefix) {
    return QStringLiteral("%1%2").arg(prefix).arg(_nameCounter.fetchAndAddRelaxed(1) + 1);
}

GstElement *GstAudioGraph::makeOutputSink() {
    if (!_synthetic) {
        if (GstElement *sink = makeDeviceSink(QString()))
            return sink;
        qWarning("media: no audio output device, received audio is dropped");
    }
    // A clock-synchronised sink that hands every buffer to the output tap.
    GstElement *sink = gstutil::make("fakesink", QStringLiteral("output"));
    g_object_set(sink, "sync", TRUE, "async", FALSE, "signal-handoffs", TRUE, "processing-deadline",
                 kSinkDeadlineNs, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(&GstAudioGraph::onHandoff), this);
    return sink;
}

QCoro::Task<> GstAudioGraph::ensureStarted() {
    if (!_started) {
        Completion<QString> started;
        _started = started;
        _worker.start([this, started]() mutable {
            const QString failure = build();
            gstutil::post(this, [started, failure]() mutable { started.resolve(failure); });
        });
    }
    Completion<QString> started = *_started;
    const QString failure = co_await started;
    if (!failure.isEmpty()) {
        _started.reset(); // the next caller tries again
        throw MediaError(failure);
    }
}

QString GstAudioGraph::build() {
    try {
        GstElement *pipeline = gst_pipeline_new(uniqueName(QStringLiteral("tavri-media")).toUtf8());
        _pipeline = GST_ELEMENT(gst_object_ref_sink(pipeline));
        gst_pipeline_use_clock(GST_PIPELINE(_pipeline), _clock);

        g_signal_connect(_pipeline, "deep-element-added",
                         G_CALLBACK(&GstAudioGraph::onElementAdded), nullptr);

        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
        gst_bus_set_sync_handler(bus, &GstAudioGraph::onBusMessage, this, nullptr);
        gst_object_unref(bus);

        // The silent live source clocks the output: each of its blocks is made when due and
        // the playout mixes the received streams into it (so a block's length is part of
        // the delay, and each block wakes that thread once).
        GstElement *silence = gstutil::make("audiotestsrc", QStringLiteral("silence"));
        g_object_set(silence, "is-live", TRUE, "samplesperbuffer", 48 * _outputBlockMs, nullptr);
        gst_util_set_object_arg(G_OBJECT(silence), "wave", "silence");
        GstElement *silenceCaps = gstutil::make("capsfilter", QStringLiteral("silence-caps"));
        GstCaps *caps = gstutil::rawAudioCaps();
        g_object_set(silenceCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        GstPad *blocks = gst_element_get_static_pad(silence, "src");
        _playout->install(blocks);
        gst_object_unref(blocks);
        _sink = makeOutputSink();

        QList<GstElement *> chain{silence, silenceCaps};
        for (int i = 0; i < kEchoProbes; ++i)
            chain.append(gstutil::make("webrtcechoprobe", _probeName + QString::number(i)));
        _sinkFeed = GST_ELEMENT(gst_object_ref(chain.last()));
        chain.append(_sink);
        for (GstElement *element : chain) {
            gst_bin_add(GST_BIN(_pipeline), element);
            if (element != _sink)
                gst_object_unref(element);
        }
        for (qsizetype i = 1; i < chain.size(); ++i)
            if (!gst_element_link(chain[i - 1], chain[i]))
                throw MediaError(QStringLiteral("cannot link the playback chain"));
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            throw MediaError(QStringLiteral("the audio pipeline does not start"));
        return {};
    } catch (const MediaError &failure) {
        stopPipeline();
        return QString::fromStdString(failure.what());
    }
}

void GstAudioGraph::recalculateLatency() {
    if (!_pipeline)
        return;
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(_pipeline));
    _worker.start([pipeline] {
        gst_bin_recalculate_latency(GST_BIN(pipeline));
        gst_object_unref(pipeline);
    });
}

QString GstAudioGraph::acquireEchoProbe() {
    for (int i = 0; i < kEchoProbes; ++i) {
        if (!_probeTaken[i]) {
            _probeTaken[i] = true;
            return _probeName + QString::number(i);
        }
    }
    return {};
}

void GstAudioGraph::releaseEchoProbe(const QString &name) {
    if (name.startsWith(_probeName)) {
        const int index = name.mid(_probeName.size()).toInt();
        if (index >= 0 && index < kEchoProbes)
            _probeTaken[index] = false;
    }
}

void GstAudioGraph::setOutputTap(AudioTap tap) {
    QMutexLocker lock(&_tapMutex);
    _outputTap = std::move(tap);
}

void GstAudioGraph::onHandoff(GstElement *sink, GstBuffer *buffer, GstPad *, gpointer self) {
    auto *graph = static_cast<GstAudioGraph *>(self);
    QMutexLocker lock(&graph->_tapMutex);
    if (!graph->_outputTap)
        return;
    GstClock *clock = gst_element_get_clock(sink);
    const qint64 now = clock ? qint64(gst_clock_get_time(clock)) : 0;
    if (clock)
        gst_object_unref(clock);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        graph->_outputTap(now, reinterpret_cast<const qint16 *>(map.data),
                          int(map.size / sizeof(qint16)));
        gst_buffer_unmap(buffer, &map);
    }
}

void GstAudioGraph::onElementAdded(GstBin *, GstBin *parent, GstElement *element, gpointer) {
    GstElementFactory *factory = gst_element_get_factory(element);
    const gchar *name = factory ? GST_OBJECT_NAME(factory) : nullptr;
    if (g_strcmp0(name, "clocksync") == 0) {
        // webrtcbin holds each outgoing buffer in a clocksync until its running time plus
        // the pipeline's whole latency. Our sources are live, so that only delays what we
        // send by the receive side's latency, and a wait on a buffer stamped ahead of time
        // stalls that peer's sending (and its teardown) for as long.
        g_object_set(element, "sync", FALSE, nullptr);
    } else if (g_strcmp0(name, "queue") == 0 &&
               g_strcmp0(G_OBJECT_TYPE_NAME(parent), "TransportReceiveBin") == 0) {
        // Each connection's received packets pass a queue (and a thread of its own) on
        // their way to decryption; it exists so that the receiving thread never waits
        // while webrtcbin holds packets back before the connection is up. While nothing
        // is held back, the receiving thread decrypts them itself.
        GstPad *output = gst_element_get_static_pad(element, "src");
        std::shared_ptr<GstPad> held(output, [](GstPad *pad) { gst_object_unref(pad); });
        gstqueue::bypassWhenDrained(element, [held] { return !gst_pad_is_blocked(held.get()); });
    }
}

GstBusSyncReply GstAudioGraph::onBusMessage(GstBus *, GstMessage *message, gpointer self) {
    auto *graph = static_cast<GstAudioGraph *>(self);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        gstutil::post(graph, [graph] { graph->recalculateLatency(); });
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString source = gstutil::takeString(gst_object_get_name(GST_MESSAGE_SRC(message)));
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        g_free(debug);
        gstutil::post(graph, [graph, source, text] {
            qWarning().noquote() << "media:" << source << text;
            emit graph->elementError(source, text);
        });
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

QCoro::Task<> GstAudioGraph::awaitDone(Completion<bool> done) {
    co_await done;
}

Completion<bool> GstAudioGraph::pendingCompletion() {
    Completion<bool> done;
    std::erase_if(_pendingWork, [](const Completion<bool> &work) { return work.isDone(); });
    _pendingWork.push_back(done);
    return done;
}

// Not coroutines themselves: the work is handed over before the caller gets its task.
QCoro::Task<> GstAudioGraph::offMainThread(std::function<void()> work) {
    Completion<bool> done = pendingCompletion();
    _worker.start([this, work = std::move(work), done]() mutable {
        work();
        gstutil::post(this, [done]() mutable { done.resolve(true); });
    });
    return awaitDone(done);
}

QCoro::Task<> GstAudioGraph::discard(const QList<GstElement *> &elements) {
    GstElement *pipeline = _pipeline ? GST_ELEMENT(gst_object_ref(_pipeline)) : nullptr;
    return offMainThread([pipeline, elements] {
        for (GstElement *element : elements)
            gst_element_set_state(element, GST_STATE_NULL);
        for (GstElement *element : elements) {
            if (pipeline && GST_OBJECT_PARENT(element) == GST_OBJECT(pipeline))
                gst_bin_remove(GST_BIN(pipeline), element);
            gst_object_unref(element);
        }
        if (pipeline)
            gst_object_unref(pipeline);
    });
}

void GstAudioGraph::shutdown() {
    _worker.waitForDone();
    stopPipeline();
    _playout->shutdown(); // nothing ticks any more
}

void GstAudioGraph::stopPipeline() {
    if (!_pipeline)
        return;
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    for (GstElement *element : {_sink, _sinkFeed})
        if (element)
            gst_object_unref(element);
    gst_object_unref(_pipeline);
    _pipeline = _sink = _sinkFeed = nullptr;
}
