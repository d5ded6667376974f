#include "platform/media/gst_sender.h"

#include "platform/media/completion.h"
#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_queue_bypass.h"
#include "platform/media/gst_util.h"

#include <QTimer>
#include <gst/webrtc/webrtc.h>

namespace {
// Gives up the tee pad that fed the queue: to the track that requested it, or, once that
// track is gone, by dropping the reference.
void releaseBranch(GstLocalTrack *owner, GstPad *branch) {
    if (owner)
        owner->releaseBranch(branch);
    else if (branch)
        gst_object_unref(branch);
}
} // namespace

GstSender::GstSender(GstAudioGraph *graph, GstElement *webrtc, QObject *parent)
    : RtpSender(parent), _graph(graph), _webrtc(GST_ELEMENT(gst_object_ref(webrtc))) {
}

// Pointers cleared by takeElements() are skipped, so elements handed out there are not
// unreferenced here.
GstSender::~GstSender() {
    for (GstObject *object :
         {GST_OBJECT_CAST(_queue), GST_OBJECT_CAST(_payloader), GST_OBJECT_CAST(_capsFilter),
          GST_OBJECT_CAST(_webrtcPad), GST_OBJECT_CAST(_branch), GST_OBJECT_CAST(_webrtc)})
        if (object)
            gst_object_unref(object);
}

GstCaps *GstSender::rtpCaps() const {
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
                               "encoding-name", G_TYPE_STRING, "OPUS", "clock-rate", G_TYPE_INT,
                               48000, "payload", G_TYPE_INT, _payloadType, "encoding-params",
                               G_TYPE_STRING, "2", "useinbandfec", G_TYPE_STRING, "1",
                               // Peers may pause their own packets while they are silent.
                               "usedtx", G_TYPE_STRING, "1", nullptr);
}

void GstSender::build() {
    const QString prefix = _graph->uniqueName(QStringLiteral("send"));
    _queue = gstutil::make("queue", prefix + QStringLiteral("-queue"));
    // Leaky and short: a peer that does not take its audio loses old frames instead of
    // blocking the encoder that all peers share.
    g_object_set(_queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(60 * GST_MSECOND), nullptr);
    gst_util_set_object_arg(G_OBJECT(_queue), "leaky", "downstream");
    _payloader = gstutil::make("rtpopuspay", prefix + QStringLiteral("-pay"));
    // The encoder marks the frames of a pause (a muted microphone, silence) as not worth
    // sending; the payloader then sends nothing for them: a few packets a second instead of
    // fifty, on every link.
    g_object_set(_payloader, "pt", guint(_payloadType), "dtx", TRUE, nullptr);
    _capsFilter = gstutil::make("capsfilter", prefix + QStringLiteral("-caps"));
    GstCaps *caps = rtpCaps();
    g_object_set(_capsFilter, "caps", caps, nullptr);

    GstBin *bin = GST_BIN(_graph->pipeline());
    gst_bin_add_many(bin, _queue, _payloader, _capsFilter, nullptr);
    _webrtcPad = gst_element_request_pad_simple(_webrtc, "sink_%u");
    GstPad *out = gst_element_get_static_pad(_capsFilter, "src");
    const bool linked = _webrtcPad && gstutil::linkChain({_queue, _payloader, _capsFilter}) &&
                        gst_pad_link(out, _webrtcPad) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    if (!linked) {
        gst_caps_unref(caps);
        throw MediaError(QStringLiteral("cannot link the sending branch"));
    }
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(_webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // Offers and answers are made from these caps, whether or not audio flows yet.
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_util_set_object_arg(G_OBJECT(transceiver), "direction", "sendrecv");
        gst_object_unref(transceiver);
    }
    gst_caps_unref(caps);
    isolateFromPeer();
    for (GstElement *element : {_capsFilter, _payloader, _queue})
        gst_element_sync_state_with_parent(element);
}

// A peer whose branch fails (refused caps, a transport error) must not stop the encoder
// that every peer shares: the queue hands each buffer on itself and never sees the
// peer's flow errors, so its own thread and the tee above it keep running.
void GstSender::isolateFromPeer() {
    using Flag = std::shared_ptr<std::atomic<bool>>;
    GstPad *queueOut = gst_element_get_static_pad(_queue, "src");
    gst_pad_add_probe(
        queueOut, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *pad, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            GstPad *peer = gst_pad_get_peer(pad);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            // Clearing the probe's data takes the buffer away from the queue's own push.
            // gst_pad_chain() consumes the reference even when it fails, so only the path without
            // a peer unrefs it.
            GST_PAD_PROBE_INFO_DATA(info) = nullptr;
            if (peer) {
                // webrtcbin holds the first frames until the keys are agreed; the first
                // one that it takes opens the bypass of the queue.
                if (gst_pad_chain(peer, buffer) == GST_FLOW_OK)
                    (*static_cast<Flag *>(data))->store(true);
                gst_object_unref(peer);
            } else {
                gst_buffer_unref(buffer);
            }
            GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_OK;
            return GST_PAD_PROBE_HANDLED;
        },
        new Flag(_flowing), [](gpointer data) { delete static_cast<Flag *>(data); });
    gst_object_unref(queueOut);
    // Each callback holds its own share of the flag, so it stays valid if the probes outlive this
    // sender.
    gstqueue::bypassWhenDrained(_queue, [flowing = _flowing] { return flowing->load(); });
}

// Without a payloader the call is dropped and _payloadType keeps its old value. Otherwise
// _payloadType is set first, since rtpCaps() reads it.
void GstSender::setPayloadType(int payloadType) {
    if (payloadType == _payloadType || !_payloader)
        return;
    _payloadType = payloadType;
    g_object_set(_payloader, "pt", guint(payloadType), nullptr);
    GstCaps *caps = rtpCaps();
    g_object_set(_capsFilter, "caps", caps, nullptr);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(_webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_object_unref(transceiver);
    }
    gst_caps_unref(caps);
}

void GstSender::setStreamId(const QString &streamId) {
    _streamId = streamId;
    if (_webrtcPad)
        g_object_set(_webrtcPad, "msid", streamId.toUtf8().constData(), nullptr);
}

// Gives true once caps with the payload type current at the call reach the webrtcbin pad, and
// false on timeout or when there is no pad. A type changed during the wait is not followed.
QCoro::Task<bool> GstSender::waitForCaps(int timeoutMs) {
    auto hasPayloadType = [](GstCaps *caps, int payloadType) {
        int value = -1;
        const bool matches =
            caps && gst_caps_get_size(caps) > 0 &&
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "payload", &value) &&
            value == payloadType;
        // Takes over the reference that gst_pad_get_current_caps() returned.
        if (caps)
            gst_caps_unref(caps);
        return matches;
    };
    if (!_webrtcPad)
        co_return false;

    struct Context {
        QPointer<GstAudioGraph> graph;
        Completion<bool> arrived;
        int payloadType;
    };
    Completion<bool> arrived;
    auto *context = new Context{_graph, arrived, _payloadType};
    const gulong probe = gst_pad_add_probe(
        _webrtcPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                return GST_PAD_PROBE_OK;
            auto *context = static_cast<Context *>(data);
            GstCaps *caps = nullptr;
            // The parsed caps still belong to the event, so they are not unreferenced here.
            gst_event_parse_caps(event, &caps);
            int value = -1;
            if (gst_structure_get_int(gst_caps_get_structure(caps, 0), "payload", &value) &&
                value == context->payloadType)
                gstutil::post(context->graph.data(),
                              [arrived = context->arrived]() mutable { arrived.resolve(true); });
            return GST_PAD_PROBE_OK;
        },
        context, [](gpointer data) { delete static_cast<Context *>(data); });
    // The caps may have arrived before the probe was in place.
    if (hasPayloadType(gst_pad_get_current_caps(_webrtcPad), _payloadType))
        arrived.resolve(true);
    // The probe, the check above and this timer can each resolve the same completion, so the wait
    // relies on repeated calls being harmless.
    QTimer::singleShot(timeoutMs, this, [arrived]() mutable { arrived.resolve(false); });
    QPointer<GstSender> self(this);
    const bool result = co_await arrived;
    // The sender may be destroyed while this is suspended, so its members are touched only if self
    // is still set. Removing the probe also frees its Context.
    if (self && _webrtcPad)
        gst_pad_remove_probe(_webrtcPad, probe);
    co_return result;
}

// A null track is allowed and leaves the queue without a source; a track that is not local or no
// longer live throws before anything changes.
QCoro::Task<> GstSender::replaceTrack(MediaTrack *track) {
    auto *local = qobject_cast<GstLocalTrack *>(track);
    if (track && (!local || !local->isLive()))
        throw MediaError(QStringLiteral("only a live local track can be sent"));
    _track = local;
    co_await relink(local);
}

QCoro::Task<> GstSender::detach() {
    _track = nullptr;
    co_await relink(nullptr);
}

QCoro::Task<> GstSender::relink(GstLocalTrack *track) {
    if (!_queue)
        co_return;
    GstPad *newBranch = track ? track->requestBranch() : nullptr;
    if (track && !newBranch)
        throw MediaError(QStringLiteral("the track has ended"));
    GstPad *queueSink = gst_element_get_static_pad(_queue, "sink");
    GstPad *oldBranch = std::exchange(_branch, newBranch);
    QPointer<GstLocalTrack> oldOwner = std::exchange(_branchOwner, track);
    GstPad *oldPeer = gst_pad_get_peer(queueSink);

    if (!oldPeer) {
        if (newBranch)
            gst_pad_link(newBranch, queueSink);
        gst_object_unref(queueSink);
        releaseBranch(oldOwner, oldBranch);
        co_return;
    }

    // Swap the branches between two buffers: the old tee pad is idle when the probe runs.
    struct Swap {
        QPointer<GstAudioGraph> graph;
        GstPad *queueSink;
        GstPad *newBranch;
        Completion<bool> done;
    };
    Completion<bool> done;
    gst_pad_add_probe(
        oldPeer, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad *pad, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            auto *swap = static_cast<Swap *>(data);
            if (swap->queueSink) {
                gst_pad_unlink(pad, swap->queueSink);
                if (swap->newBranch)
                    gst_pad_link(swap->newBranch, swap->queueSink);
                swap->queueSink = nullptr;
                gstutil::post(swap->graph.data(),
                              [done = swap->done]() mutable { done.resolve(true); });
            }
            return GST_PAD_PROBE_REMOVE;
        },
        new Swap{_graph, queueSink, newBranch, done},
        [](gpointer data) {
            auto *swap = static_cast<Swap *>(data);
            if (swap->queueSink) // removed without running: the tee is gone
                gstutil::post(swap->graph.data(),
                              [done = swap->done]() mutable { done.resolve(false); });
            delete swap;
        });
    gst_object_unref(oldPeer);
    QPointer<GstSender> self(this);
    const bool swapped = co_await done;
    if (!swapped && newBranch && !gst_pad_is_linked(queueSink))
        gst_pad_link(newBranch, queueSink);
    gst_object_unref(queueSink);
    releaseBranch(oldOwner, oldBranch);
}

// Returns the elements in flow order and clears the members, so a second call gives an empty list
// and setPayloadType() and relink() do nothing from then on.
QList<GstElement *> GstSender::takeElements() {
    QList<GstElement *> elements;
    for (GstElement **element : {&_queue, &_payloader, &_capsFilter})
        if (*element)
            elements.append(std::exchange(*element, nullptr));
    return elements;
}
