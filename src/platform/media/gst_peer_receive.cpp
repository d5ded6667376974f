// The receive side of a peer connection: each incoming stream goes to a stream of the
// playout, which decodes and mixes it.
#include "platform/media/gst_peer_connection.h"

#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_remote_media.h"
#include "platform/media/gst_rtp_passthrough.h"
#include "platform/media/gst_util.h"

#include <QUuid>
#include <gst/webrtc/webrtc.h>

void GstPeerConnection::onPadAdded(GstElement *, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    static_cast<GstPeerConnection *>(data)->buildReceiveChain(pad);
}

namespace {

// A received packet goes to its stream's jitter buffer, on the thread that received it;
// the sink behind never sees it.
GstPadProbeReturn intoPlayout(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *stream = static_cast<std::shared_ptr<PlayoutStream> *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        (*stream)->push(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            (*stream)->push(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_DROP;
}

// A sink that takes part in nothing: no clock, no preroll, no latency.
GstElement *quietSink(const QString &name) {
    GstElement *sink = gstutil::make("fakesink", name);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    return sink;
}

} // namespace

// Runs on a webrtcbin streaming thread.
void GstPeerConnection::buildReceiveChain(GstPad *pad) {
    QMutexLocker lock(&_receiveMutex);
    if (_tearingDown)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    const gchar *encoding =
        structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
    const bool opus = encoding && g_ascii_strcasecmp(encoding, "OPUS") == 0;
    int payloadType = -1;
    if (!structure || !gst_structure_get_int(structure, "payload", &payloadType))
        payloadType = -1;
    gst_caps_unref(caps);

    GstBin *bin = GST_BIN(_graph->pipeline());
    const QString prefix = _graph->uniqueName(QStringLiteral("recv"));
    ReceiveChain chain;
    GstElement *sink =
        quietSink(prefix + (opus ? QStringLiteral("-opus") : QStringLiteral("-drop")));
    chain.elements = {sink};
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    if (opus) {
        // The packets are decoded and mixed by the playout, on its own thread.
        chain.stream = _graph->playout()->addStream();
        gst_pad_add_probe(
            sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            &intoPlayout, new std::shared_ptr<PlayoutStream>(chain.stream),
            [](gpointer data) { delete static_cast<std::shared_ptr<PlayoutStream> *>(data); });
    }
    gst_bin_add(bin, sink);
    gst_element_sync_state_with_parent(sink);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    if (opus && payloadType >= 0) {
        // From the next packet on, the stream's packets go to the mix straight from where
        // rtpbin has counted them; this pad and its sink only see what comes before.
        chain.feeder = gstpassthrough::feeding(pad);
        gstpassthrough::deliverTo(chain.feeder, payloadType,
                                  [stream = chain.stream](GstBuffer *rtp) { stream->push(rtp); });
    }
    _receiveChains.append(chain);
    if (!opus)
        return;

    gchar *msid = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "msid"))
        g_object_get(pad, "msid", &msid, nullptr);
    gchar *mid = nullptr;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_get(transceiver, "mid", &mid, nullptr);
        gst_object_unref(transceiver);
    }
    gstutil::post(_graph,
                  [guard = QPointer<GstPeerConnection>(this), stream = chain.stream,
                   mid = gstutil::takeString(mid), padStreamId = gstutil::takeString(msid)] {
                      if (guard)
                          guard->addRemoteTrack(stream, mid, padStreamId);
                  });
}

void GstPeerConnection::addRemoteTrack(const std::shared_ptr<PlayoutStream> &playout,
                                       const QString &mid, const QString &padStreamId) {
    // The stream the sender named in its description; a peer that names none still gets
    // one stream per media section, so the track is never without a stream.
    QString streamId = _remoteStreamIds.value(mid, padStreamId);
    if (streamId.isEmpty())
        streamId = QStringLiteral("stream-") + (mid.isEmpty() ? QStringLiteral("0") : mid);
    auto *track =
        new GstRemoteTrack(QUuid::createUuid().toString(QUuid::WithoutBraces), playout, this);
    if (_closing) {
        track->markEnded();
        return;
    }
    GstRemoteStream *&stream = _remoteStreams[streamId];
    if (!stream)
        stream = new GstRemoteStream(streamId, this);
    stream->addTrack(track);
    _remoteTracks.append(track);
    emit this->track(track, {stream});
}
