// The receive side of a peer connection: each incoming stream gets its decoding chain into
// the shared mix.
#include "platform/media/gst_peer_connection.h"

#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_remote_media.h"
#include "platform/media/gst_util.h"

#include <QUuid>
#include <gst/webrtc/webrtc.h>

void GstPeerConnection::onPadAdded(GstElement *, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    static_cast<GstPeerConnection *>(data)->buildReceiveChain(pad);
}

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
    gst_caps_unref(caps);

    GstBin *bin = GST_BIN(_graph->pipeline());
    const QString prefix = _graph->uniqueName(QStringLiteral("recv"));
    ReceiveChain chain;
    if (!opus) {
        GstElement *sink = gstutil::make("fakesink", prefix + QStringLiteral("-drop"));
        chain.elements = {sink};
        gst_bin_add(bin, sink);
        gst_element_sync_state_with_parent(sink);
        GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        chain.mixerPad = nullptr;
        _receiveChains.append(chain);
        return;
    }
    GstElement *depay = gstutil::make("rtpopusdepay", prefix + QStringLiteral("-depay"));
    GstElement *decoder = gstutil::make("opusdec", prefix + QStringLiteral("-opus"));
    g_object_set(decoder, "use-inband-fec", gboolean(_settings.decodeInbandFec), "plc", TRUE,
                 nullptr);
    // The decoder hands the mixer 48 kHz, the mix's rate, and decodes mono itself when the
    // mix asks for it; a stream in another layout is converted by the mixer pad. No
    // converter or resampler per peer.
    chain.elements = {depay, decoder};
    for (GstElement *element : chain.elements)
        gst_bin_add(bin, element);
    gstutil::linkChain({depay, decoder});
    chain.mixerPad = gst_element_request_pad_simple(_graph->mixer(), "sink_%u");
    GstPad *out = gst_element_get_static_pad(decoder, "src");
    gst_pad_link(out, chain.mixerPad);
    gst_object_unref(out);
    // The mixer counts a pad's latency only once audio has reached it: then every sink
    // must wait for the new total, or this peer's audio would arrive late at the mix.
    gst_pad_add_probe(
        chain.mixerPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer graph) -> GstPadProbeReturn {
            auto *target = static_cast<GstAudioGraph *>(graph);
            gstutil::post(target, [target] { target->recalculateLatency(); });
            return GST_PAD_PROBE_REMOVE;
        },
        _graph, nullptr);
    for (qsizetype i = chain.elements.size() - 1; i >= 0; --i)
        gst_element_sync_state_with_parent(chain.elements[i]);
    GstPad *depayIn = gst_element_get_static_pad(depay, "sink");
    gst_pad_link(pad, depayIn);
    gst_object_unref(depayIn);
    _receiveChains.append(chain);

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
                  [guard = QPointer<GstPeerConnection>(this),
                   mixerPad = GST_PAD(gst_object_ref(chain.mixerPad)),
                   mid = gstutil::takeString(mid), padStreamId = gstutil::takeString(msid)] {
                      if (guard)
                          guard->addRemoteTrack(mixerPad, mid, padStreamId);
                      else
                          gst_object_unref(mixerPad);
                  });
}

void GstPeerConnection::addRemoteTrack(GstPad *mixerPad, const QString &mid,
                                       const QString &padStreamId) {
    // The stream the sender named in its description; a peer that names none still gets
    // one stream per media section, so the track is never without a stream.
    QString streamId = _remoteStreamIds.value(mid, padStreamId);
    if (streamId.isEmpty())
        streamId = QStringLiteral("stream-") + (mid.isEmpty() ? QStringLiteral("0") : mid);
    auto *track =
        new GstRemoteTrack(QUuid::createUuid().toString(QUuid::WithoutBraces), mixerPad, this);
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
