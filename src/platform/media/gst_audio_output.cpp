// The output side of GstAudioGraph: the device sink and switching it while playing.
#include "platform/media/gst_audio_graph.h"

#include "platform/media/gst_devices.h"
#include "platform/media/gst_util.h"

GstElement *GstAudioGraph::makeDeviceSink(const QString &deviceId) {
    GstElement *sink = gst_element_factory_make(audioSinkFactory, nullptr);
    if (!sink)
        return nullptr;
    gst_object_ref_sink(sink);
    // Short device buffers keep mouth-to-ear latency low; segments of one mix block keep
    // the sound server's requests for more to one per block. No preroll wait on a live graph.
    configureDeviceElement(sink, 40000, 20000);
    g_object_set(sink, "async", FALSE, "processing-deadline", kSinkDeadlineNs, nullptr);
    if (!deviceId.isEmpty())
        g_object_set(sink, "device", deviceId.toUtf8().constData(), nullptr);
    // Opening connects to the sound server and checks the device.
    if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        return nullptr;
    }
    return sink;
}

QCoro::Task<> GstAudioGraph::switchOutput(QString deviceId) {
    if (_synthetic)
        co_return; // the capturing output stays; every synthetic device is that one
    if (!_pipeline || !_sinkFeed ||
        !g_object_class_find_property(G_OBJECT_GET_CLASS(_sink), "device"))
        throw MediaError(QStringLiteral("there is no sound server to play on"));

    QPointer<GstAudioGraph> self(this);
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(_pipeline));
    GstElement *fresh = nullptr;
    // The new sink is opened and started off the Qt thread: both talk to the sound server.
    // (Named, not a temporary: GCC 12 mishandles temporaries inside co_await expressions.)
    const std::function<void()> open = [this, pipeline, deviceId, &fresh] {
        fresh = makeDeviceSink(deviceId);
        if (fresh) {
            gst_bin_add(GST_BIN(pipeline), fresh);
            gst_element_sync_state_with_parent(fresh);
        }
    };
    co_await offMainThread(open);
    gst_object_unref(pipeline);
    if (!self)
        co_return;
    if (!fresh)
        throw MediaError(QStringLiteral("the output device %1 cannot play").arg(deviceId));

    GstElement *old = std::exchange(_sink, fresh);
    GstPad *feed = gst_element_get_static_pad(_sinkFeed, "src");
    GstPad *oldInput = gst_element_get_static_pad(old, "sink");
    GstPad *newInput = gst_element_get_static_pad(fresh, "sink");
    co_await swapSink(self, feed, oldInput, newInput);
    if (!self)
        co_return;
    const QList<GstElement *> retired{old};
    co_await discard(retired);
    if (self && _pipeline)
        gst_bin_recalculate_latency(GST_BIN(_pipeline));
}

// Moves the feed from the old sink to the new one between two buffers.
QCoro::Task<> GstAudioGraph::swapSink(QPointer<GstAudioGraph> graph, GstPad *feed, GstPad *oldInput,
                                      GstPad *newInput) {
    struct Swap {
        QPointer<GstAudioGraph> graph;
        GstPad *oldInput;
        GstPad *newInput;
        Completion<bool> done;
    };
    Completion<bool> done;
    gst_pad_add_probe(
        feed, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad *pad, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *swap = static_cast<Swap *>(data);
            gst_pad_unlink(pad, swap->oldInput);
            gst_pad_link(pad, swap->newInput);
            gstutil::post(swap->graph.data(),
                          [done = swap->done]() mutable { done.resolve(true); });
            return GST_PAD_PROBE_REMOVE;
        },
        new Swap{graph, oldInput, newInput, done},
        [](gpointer data) {
            auto *swap = static_cast<Swap *>(data);
            gst_object_unref(swap->oldInput);
            gst_object_unref(swap->newInput);
            delete swap;
        });
    gst_object_unref(feed);
    co_await done;
}
