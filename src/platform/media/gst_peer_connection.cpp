/*
 * Drives one webrtcbin through its life: start() configures it and adds it to the shared pipeline,
 * the offer/answer methods go through runPromise, and close() takes everything apart again.
 * Signals and promise replies arrive on GStreamer threads and are posted back, so the negotiation
 * state is changed in those posted calls and in the coroutines. ICE candidates that come before
 * the matching description are queued and flushed once it is set. Reaching Connected moves socket
 * reading to the playout, and close() undoes that before the elements are discarded. Since the
 * object can be deleted during an await, coroutines that touch members afterwards hold a QPointer
 * to it.
 */
#include "platform/media/gst_peer_connection.h"

#include "platform/media/completion.h"
#include "platform/media/gst_audio_graph.h"
#include "platform/media/gst_remote_media.h"
#include "platform/media/gst_rtp_passthrough.h"
#include "platform/media/gst_sender.h"
#include "platform/media/gst_util.h"
#include "platform/media/sdp_text.h"

#include <QTimer>
#include <functional>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace {

// Given to waitForCaps for one sender at a time, so with several senders the waits follow each
// other and can add up.
constexpr int kCapsWaitMs = 1000;

// There is no default label, so a compiler that checks enum switches can point out a state left
// unhandled; a value outside the list ends up as New.
PeerConnection::State stateFrom(GstWebRTCPeerConnectionState state) {
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnection::State::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnection::State::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnection::State::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnection::State::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnection::State::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnection::State::Closed;
    }
    return PeerConnection::State::New;
}

// Allocated by runPromise and owned by the GstPromise, whose destroy notify deletes it. The posted
// flag records that the completion already has its outcome on the way, so that it is settled once.
struct PromiseContext {
    QPointer<GstAudioGraph> graph;
    Completion<QString> done;
    bool posted = false;
};

// Runs on whichever thread settles the promise. It turns the reply into plain strings there and
// then, because the reply belongs to the promise, and posts only those copies along with the
// completion.
void onPromiseChanged(GstPromise *promise, gpointer data) {
    auto *context = static_cast<PromiseContext *>(data);
    QString sdp;
    QString error;
    // The promise has already left its pending state when this callback runs, so the wait returns
    // at once and only reads the result. Interrupted and expired promises take this branch.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("webrtcbin did not answer");
    } else if (const GstStructure *reply = gst_promise_get_reply(promise)) {
        // gst_structure_get hands out a copy of the GError, which has to be cleared here.
        if (gst_structure_has_field(reply, "error")) {
            GError *failure = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &failure, nullptr);
            error = QString::fromUtf8(failure ? failure->message : "webrtcbin refused");
            g_clear_error(&failure);
        }
        // One handler serves all the signals: create-offer fills "offer", create-answer fills
        // "answer", and the set-description signals fill neither. For those the completion
        // resolves with an empty string, which their callers ignore.
        for (const char *field : {"offer", "answer"}) {
            if (!gst_structure_has_field_typed(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION))
                continue;
            GstWebRTCSessionDescription *description = nullptr;
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                              nullptr);
            sdp = gstutil::takeString(gst_sdp_message_as_text(description->sdp));
            gst_webrtc_session_description_free(description);
        }
    }
    // Has to be set before the promise can be freed, or onPromiseFreed would fail the same
    // completion a second time.
    context->posted = true;
    gstutil::post(context->graph.data(), [done = context->done, sdp, error]() mutable {
        if (error.isEmpty())
            done.resolve(sdp);
        else
            done.fail(error);
    });
}

// Destroy notify of the promise, run when its last reference goes. If no outcome was posted, it
// fails the completion, so a coroutine waiting in runPromise is woken instead of staying
// suspended.
void onPromiseFreed(gpointer data) {
    auto *context = static_cast<PromiseContext *>(data);
    if (!context->posted)
        gstutil::post(context->graph.data(), [done = context->done]() mutable {
            done.fail(QStringLiteral("the connection is gone"));
        });
    delete context;
}

} // namespace

// Only stores its arguments. There is no webrtcbin until start() has run, which is why several
// methods test _webrtc for null.
GstPeerConnection::GstPeerConnection(GstAudioGraph *graph, const PeerSettings &settings,
                                     QObject *parent)
    : PeerConnection(parent), _graph(graph), _settings(settings) {
}

// Releases whatever close() has not already taken; after a full close() the chain list is empty.
// Each chain owns one reference per element. The graph is used here for leftover streams, so it
// has to outlive a connection that still has chains.
GstPeerConnection::~GstPeerConnection() {
    for (ReceiveChain &chain : _receiveChains) {
        stopFeeding(chain);
        for (GstElement *element : std::as_const(chain.elements))
            gst_object_unref(element);
        if (chain.stream)
            _graph->playout()->removeStream(chain.stream);
    }
    // The pipeline may keep the webrtcbin alive after this reference is dropped, so the handlers
    // that carry this pointer must be disconnected first.
    if (_webrtc) {
        g_signal_handlers_disconnect_by_data(_webrtc, this);
        gst_object_unref(_webrtc);
    }
}

// Properties and signal handlers are in place before the element joins the pipeline and changes
// state, so no candidate, pad or state change can be missed.
QCoro::Task<> GstPeerConnection::start() {
    _webrtc = gstutil::make("webrtcbin", _graph->uniqueName(QStringLiteral("peer")));
    // The property is an enum, and this helper parses its value from text. Bundling puts all media
    // on one transport, and reportedLossPercent accordingly looks at RTP session 0 alone.
    gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "max-bundle");
    // Received packets are held by the playout's jitter buffers, not by rtpbin's.
    g_object_set(_webrtc, "latency", 0u, nullptr);
    // The lookup returns a reference, dropped below. The handler is connected with null data
    // because it needs no connection, so disconnecting by this pointer leaves it in place.
    if (GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(_webrtc), "rtpbin")) {
        g_signal_connect(rtpbin, "request-jitterbuffer",
                         G_CALLBACK(&GstPeerConnection::onJitterBufferWanted), nullptr);
        gst_object_unref(rtpbin);
    }
    if (!_settings.stunUri.isEmpty())
        g_object_set(_webrtc, "stun-server", _settings.stunUri.toUtf8().constData(), nullptr);
    configureIceAgent();
    g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(&GstPeerConnection::onIceCandidate),
                     this);
    g_signal_connect(_webrtc, "pad-added", G_CALLBACK(&GstPeerConnection::onPadAdded), this);
    g_signal_connect(_webrtc, "notify::connection-state",
                     G_CALLBACK(&GstPeerConnection::onConnectionState), this);
    gst_bin_add(GST_BIN(_graph->pipeline()), _webrtc);
    // The lambda writes to this variable in the coroutine's frame by reference, so offMainThread
    // must not resume the coroutine before the call has finished.
    bool started = false;
    const std::function<void()> run = [webrtc = _webrtc, &started] {
        started = gst_element_sync_state_with_parent(webrtc);
    };
    co_await _graph->offMainThread(run);
    if (!started)
        throw MediaError(QStringLiteral("webrtcbin does not start"));
}

// Called from start() before the element runs, so the addresses and the port mapping choice are in
// force before candidates are gathered.
void GstPeerConnection::configureIceAgent() {
    GObject *ice = nullptr;
    g_object_get(_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    for (const QString &address : std::as_const(_settings.iceLocalAddresses)) {
        // Receives the signal's return value. The result is not examined, so an address the agent
        // turns down does not stop the start.
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
    }
    // A voice call has no business asking the local network's router for port mappings.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        // Both properties are looked up before use because they depend on the ICE implementation,
        // and GLib logs a warning when an unknown property is accessed.
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent)
            g_object_unref(agent);
    }
    g_object_unref(ice);
}

// Reads back what configureIceAgent set, along the same path from the ICE object to its agent. The
// answer is false before start() and wherever a step of that path is absent.
bool GstPeerConnection::asksForPortMappings() const {
    GObject *ice = nullptr;
    if (_webrtc)
        g_object_get(_webrtc, "ice-agent", &ice, nullptr);
    GObject *agent = nullptr;
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
        g_object_get(ice, "agent", &agent, nullptr);
    gboolean upnp = FALSE;
    if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_get(agent, "upnp", &upnp, nullptr);
    if (agent)
        g_object_unref(agent);
    if (ice)
        g_object_unref(ice);
    return upnp;
}

// Replaces the feeder's delivery callback with an empty one, and has to come before the stream is
// removed from the playout. The exchange clears the pointer first, so a second call on the same
// chain does nothing.
void GstPeerConnection::stopFeeding(ReceiveChain &chain) {
    if (GstElement *feeder = std::exchange(chain.feeder, nullptr)) {
        gstpassthrough::deliverTo(feeder, -1, {});
        gst_object_unref(feeder);
    }
}

// rtpbin uses the returned element in place of a jitter buffer of its own. This is called from
// rtpbin's side, so it touches no connection state.
GstElement *GstPeerConnection::onJitterBufferWanted(GstElement *, guint, gpointer) {
    return gstpassthrough::make();
}

// The cast yields null for a null track as well as for one that is not local, so both are refused
// along with ended tracks.
QCoro::Task<RtpSender *> GstPeerConnection::addTrack(MediaTrack *track, MediaStream *stream) {
    auto *local = qobject_cast<GstLocalTrack *>(track);
    if (_closing || !local || !local->isLive())
        throw MediaError(QStringLiteral("only a live local track can be added"));
    auto *sender = new GstSender(_graph, _webrtc, this);
    try {
        sender->build();
    } catch (const MediaError &) {
        // The sender is not in _senders yet, so nothing else would remove it before this
        // connection is destroyed.
        delete sender;
        throw;
    }
    if (stream)
        sender->setStreamId(stream->id());
    // Appended before the await, so a description created while replaceTrack is suspended already
    // counts this sender.
    _senders.append(sender);
    co_await sender->replaceTrack(local);
    co_return sender;
}

QList<RtpSender *> GstPeerConnection::senders() const {
    QList<RtpSender *> result;
    for (GstSender *sender : _senders)
        result.append(sender);
    return result;
}

// Emits one webrtcbin action signal and suspends until its promise is settled; the result is the
// SDP text, or empty for the set-description signals. The description is passed by pointer, so the
// caller must keep it alive for the emission, which it does by holding it in its own frame.
QCoro::Task<QString> GstPeerConnection::runPromise(const char *signal,
                                                   const SessionDescription *description) {
    if (_closing)
        throw MediaError(QStringLiteral("the connection is closed"));
    Completion<QString> done;
    GstPromise *promise = gst_promise_new_with_change_func(
        &onPromiseChanged, new PromiseContext{_graph, done}, &onPromiseFreed);
    if (!description) {
        g_signal_emit_by_name(_webrtc, signal, nullptr, promise);
    } else {
        GstSDPMessage *message = nullptr;
        gst_sdp_message_new_from_text(description->sdp.toUtf8().constData(), &message);
        const bool isOffer = description->type == QLatin1String("offer");
        // Only "offer" and "answer" are accepted, so a type such as "rollback" is refused just
        // like text that does not parse.
        if (!message || (!isOffer && description->type != QLatin1String("answer"))) {
            if (message)
                gst_sdp_message_free(message);
            // Drops the only reference, which runs onPromiseFreed and so deletes the context. The
            // failure posted from there reaches a completion nobody awaits; the caller gets the
            // exception below.
            gst_promise_unref(promise);
            throw MediaError(QStringLiteral("unusable session description"));
        }
        // Takes ownership of the message, so freeing the description frees both.
        GstWebRTCSessionDescription *webrtcDescription = gst_webrtc_session_description_new(
            isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
        g_signal_emit_by_name(_webrtc, signal, webrtcDescription, promise);
        gst_webrtc_session_description_free(webrtcDescription);
    }
    // Released before the await on purpose: if this frame kept its reference, a promise that
    // webrtcbin dropped unanswered would never be freed, and the await below would never end.
    gst_promise_unref(promise);
    co_return co_await done;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer() {
    // The connection may be deleted while webrtcbin works, and withStreamNames reads the member
    // list of senders afterwards.
    QPointer<GstPeerConnection> self(this);
    const QString sdp = co_await runPromise("create-offer", nullptr);
    if (!self)
        throw MediaError(QStringLiteral("the connection is gone"));
    co_return SessionDescription{QStringLiteral("offer"), withStreamNames(sdp)};
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer() {
    QPointer<GstPeerConnection> self(this);
    const QString sdp = co_await runPromise("create-answer", nullptr);
    if (!self)
        throw MediaError(QStringLiteral("the connection is gone"));
    co_return SessionDescription{QStringLiteral("answer"), withStreamNames(sdp)};
}

// webrtcbin does not write a=msid; browsers need it to put the track in its stream.
QString GstPeerConnection::withStreamNames(const QString &sdp) const {
    // One entry per sender, in the order they were added. A sender without a track or stream id
    // gets an empty pair to hold its place: with the first sender on stream s and track t and the
    // second idle, the list is (s, t), ("", "").
    QList<QPair<QString, QString>> names;
    for (const GstSender *sender : _senders) {
        const MediaTrack *track = sender->track();
        names.append(track && !sender->streamId().isEmpty()
                         ? qMakePair(sender->streamId(), track->id())
                         : QPair<QString, QString>());
    }
    return sdptext::withMsid(sdp, names);
}

QCoro::Task<> GstPeerConnection::setLocalDescription(SessionDescription description) {
    QPointer<GstPeerConnection> self(this);
    co_await runPromise("set-local-description", &description);
    if (!self)
        co_return;
    // The position in this list is the media line index, which is how emitLocalCandidate finds the
    // mid.
    _localMids = sdptext::mids(description.sdp);
    _localSet = true;
    // Candidates found meanwhile go out after the caller has sent the description.
    QTimer::singleShot(0, this, [this] {
        // The timer has this object as its context, so it does not fire after deletion. The
        // exchange empties the queue before the first signal goes out, so no candidate is sent
        // twice.
        for (const auto &[lineIndex, line] : std::exchange(_pendingLocal, {}))
            emitLocalCandidate(lineIndex, line);
    });
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(SessionDescription description) {
    QPointer<GstPeerConnection> self(this);
    if (description.type == QLatin1String("offer")) {
        // webrtcbin answers with what its sink pads carry: send Opus under the offered
        // payload type, or the answer would not send at all.
        if (const auto payloadType = sdptext::opusPayloadType(description.sdp)) {
            for (GstSender *sender : std::as_const(_senders))
                sender->setPayloadType(*payloadType);
            // The awaits below let other code run, which may add or delete senders, so the loop
            // walks a copy with guarded pointers.
            const QList<QPointer<GstSender>> senders(_senders.cbegin(), _senders.cend());
            for (const QPointer<GstSender> &sender : senders) {
                // A sender without a track has no media flowing from which caps could come, so it
                // is not waited for.
                if (sender && sender->track())
                    co_await sender->waitForCaps(kCapsWaitMs);
                if (!self)
                    co_return;
            }
        }
    }
    co_await runPromise("set-remote-description", &description);
    if (!self)
        co_return;
    _remoteMids = sdptext::mids(description.sdp);
    _remoteStreamIds = sdptext::streamIdsByMid(description.sdp);
    _remoteSet = true;
    // Comes after _remoteMids is filled, because applyRemoteCandidate uses it to turn a mid into a
    // line index.
    for (const IceCandidate &candidate : std::exchange(_pendingRemote, {}))
        applyRemoteCandidate(candidate);
}

QCoro::Task<> GstPeerConnection::addIceCandidate(IceCandidate candidate) {
    candidate.candidate = candidate.candidate.trimmed();
    // Accepts the SDP attribute form too: "a=candidate:1 ..." becomes "candidate:1 ...".
    if (candidate.candidate.startsWith(QLatin1String("a=")))
        candidate.candidate.remove(0, 2);
    if (candidate.candidate.isEmpty() || _closing)
        co_return; // end of candidates: webrtcbin needs no notice
    // The mid is checked only when it is the sole hint, as a line index takes precedence, and only
    // once the remote description has told which mids exist. Candidates queued before that skip
    // this check.
    if (candidate.sdpMid && !candidate.sdpMid->isEmpty() && !candidate.sdpMLineIndex &&
        _remoteSet && !_remoteMids.contains(*candidate.sdpMid))
        throw MediaError(QStringLiteral("candidate for an unknown mid"));
    if (!_remoteSet)
        _pendingRemote.append(candidate);
    else
        applyRemoteCandidate(candidate);
}

void GstPeerConnection::applyRemoteCandidate(const IceCandidate &candidate) {
    int lineIndex = 0;
    if (candidate.sdpMLineIndex && *candidate.sdpMLineIndex >= 0)
        lineIndex = *candidate.sdpMLineIndex;
    else if (candidate.sdpMid)
        lineIndex = std::max<int>(0, _remoteMids.indexOf(*candidate.sdpMid));
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(lineIndex),
                          candidate.candidate.toUtf8().constData());
}

// Called on a webrtcbin thread, where the text is valid only during the call, hence the copy. The
// flags and the queue are looked at only inside the posted lambda, so they need no lock.
void GstPeerConnection::onIceCandidate(GstElement *, guint lineIndex, gchar *line, gpointer data) {
    auto *self = static_cast<GstPeerConnection *>(data);
    gstutil::post(self->_graph, [guard = QPointer<GstPeerConnection>(self), lineIndex,
                                 text = QString::fromUtf8(line)] {
        if (!guard || guard->_closing)
            return;
        if (!guard->_localSet)
            guard->_pendingLocal.append({int(lineIndex), text});
        else
            guard->emitLocalCandidate(int(lineIndex), text);
    });
}

void GstPeerConnection::emitLocalCandidate(int lineIndex, const QString &line) {
    IceCandidate candidate{line, std::nullopt, lineIndex};
    if (lineIndex < _localMids.size() && !_localMids[lineIndex].isEmpty())
        candidate.sdpMid = _localMids[lineIndex];
    emit iceCandidate(candidate);
}

// Reads the state here rather than in the posted lambda, so each notification carries the value
// seen at that moment. Once closing has begun these are dropped, which keeps Closed the final
// state.
void GstPeerConnection::onConnectionState(GObject *webrtc, GParamSpec *, gpointer data) {
    auto *self = static_cast<GstPeerConnection *>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    gstutil::post(self->_graph, [guard = QPointer<GstPeerConnection>(self), state] {
        if (guard && !guard->_closing)
            guard->setState(stateFrom(state));
    });
}

int GstPeerConnection::reportedLossPercent() const {
    if (!_webrtc || _closing)
        return 0;
    GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(_webrtc), "rtpbin");
    if (!rtpbin)
        return 0;
    GObject *session = nullptr;
    // Returns a new reference to the session, as does the rtpbin lookup above; each is dropped as
    // soon as it has served.
    g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &session);
    gst_object_unref(rtpbin);
    if (!session)
        return 0;
    GstStructure *stats = nullptr;
    g_object_get(session, "stats", &stats, nullptr);
    g_object_unref(session);
    guint worst = 0;
    const GValue *sources = stats ? gst_structure_get_value(stats, "source-stats") : nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS // rtpsession hands its sources over as a GValueArray
        if (sources && G_VALUE_HOLDS(sources, g_value_array_get_type())) {
        auto *array = static_cast<GValueArray *>(g_value_get_boxed(sources));
        for (guint i = 0; array && i < array->n_values; ++i) {
            const GstStructure *source = gst_value_get_structure(g_value_array_get_nth(array, i));
            // The defaults make a source with missing fields count as unusable. Only remote
            // sources that have sent a report block say anything about our packets; the worst of
            // them is taken.
            gboolean internal = TRUE, haveReport = FALSE;
            guint fraction = 0;
            if (gst_structure_get_boolean(source, "internal", &internal) && !internal &&
                gst_structure_get_boolean(source, "have-rb", &haveReport) && haveReport &&
                gst_structure_get_uint(source, "rb-fractionlost", &fraction))
                worst = std::max(worst, fraction);
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (stats)
        gst_structure_free(stats);
    // The fraction is in 256ths, and adding 255 rounds up so that slight loss does not vanish: 0
    // gives 0, 1 gives 355 / 256 = 1, 128 gives 13055 / 256 = 50, and 255 gives 25755 / 256 = 100.
    return int((worst * 100 + 255) / 256); // an 8-bit fraction
}

void GstPeerConnection::setState(State state) {
    if (state == _state)
        return;
    // Stored before the signal, so a slot that asks connectionState() sees the new value. Repeats
    // of the same state have returned above and emit nothing.
    _state = state;
    if (state == State::Connected && !_closing)
        receiveOnPlayout();
    emit connectionStateChanged(state);
}

// Walks webrtcbin and its nested bins for elements made by the nicesrc factory. Every element
// returned carries a reference that the caller must drop.
QList<GstElement *> GstPeerConnection::iceSources() const {
    QList<GstElement *> sources;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(_webrtc));
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory *factory = gst_element_get_factory(element);
            if (factory && g_strcmp0(gst_plugin_feature_get_name(factory), "nicesrc") == 0)
                sources.append(GST_ELEMENT(gst_object_ref(element)));
            // Drops the iterator's reference to the element, which is why the list took one of its
            // own.
            g_value_reset(&item);
            break;
        }
        // A bin changed during the walk, which now starts over. What was collected is released
        // first, or the same source would be listed twice.
        case GST_ITERATOR_RESYNC:
            for (GstElement *source : std::exchange(sources, {}))
                gst_object_unref(source);
            gst_iterator_resync(it);
            break;
        // The end of the walk and an iterator error both stop the loop.
        default:
            more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return sources;
}

// Connected: DTLS has been agreed, so every packet from here on is media or RTCP, and the
// ICE source has set up its stream. Its socket is read on the playout's thread from now on.
void GstPeerConnection::receiveOnPlayout() {
    if (_receivingOnPlayout || !_webrtc)
        return;
    // Stays set until stopReceivingOnPlayout, so a connection that drops and returns to Connected
    // does not have its sources adopted again.
    _receivingOnPlayout = true;
    for (GstElement *source : iceSources()) {
        _graph->playout()->receive().adopt(source);
        gst_object_unref(source);
    }
}

// Undoes receiveOnPlayout and returns once every source has been given back. Clearing the flag
// through the exchange makes a second call return at once.
QCoro::Task<> GstPeerConnection::stopReceivingOnPlayout() {
    if (!std::exchange(_receivingOnPlayout, false) || !_webrtc)
        co_return;
    QPointer<GstAudioGraph> graph(_graph);
    QList<Completion<bool>> released;
    for (GstElement *source : iceSources()) {
        Completion<bool> done = graph->pendingCompletion();
        released.append(done);
        // The callback only posts, so the completion is resolved through the graph's event loop
        // rather than wherever release() reports back.
        graph->playout()->receive().release(source, [graph, done]() mutable {
            gstutil::post(graph.data(), [done]() mutable { done.resolve(true); });
        });
        gst_object_unref(source);
    }
    try {
        // All releases were requested in the loop above before the first await, so they can
        // proceed side by side.
        for (Completion<bool> &done : released)
            co_await done;
    } catch (const MediaError &) {
        // The engine went meanwhile: nothing reads any socket any more.
    }
}

// The order matters: refuse new work, detach the senders, take the sockets off the playout's
// thread, collect the receive chains, and only then discard the elements. A second call returns at
// once without waiting for the first to finish.
QCoro::Task<> GstPeerConnection::close() {
    if (_closing)
        co_return;
    _closing = true;
    setState(State::Closed);
    QPointer<GstPeerConnection> self(this);
    if (_webrtc)
        g_signal_handlers_disconnect_by_data(_webrtc, this);

    // Each entry owns a reference. The list lives in this frame rather than in the object, so if
    // the connection is deleted during an await, the early exits must release the references
    // themselves.
    QList<GstElement *> elements;
    if (_webrtc)
        elements.append(GST_ELEMENT(gst_object_ref(_webrtc)));
    const QList<QPointer<GstSender>> senders(_senders.cbegin(), _senders.cend());
    for (const QPointer<GstSender> &sender : senders) {
        if (!sender)
            continue;
        // Has to finish before takeElements below hands the sender's elements over for disposal.
        co_await sender->detach();
        if (!self) {
            for (GstElement *element : std::as_const(elements))
                gst_object_unref(element);
            co_return;
        }
        elements += sender->takeElements();
    }
    // No socket of this connection is read on the playout's thread once this returns.
    co_await stopReceivingOnPlayout();
    if (!self) {
        for (GstElement *element : std::as_const(elements))
            gst_object_unref(element);
        co_return;
    }
    {
        // Disconnecting a signal does not wait for a handler that is already running, so
        // buildReceiveChain may still be busy. With the lock, it either finishes first and its
        // chain is collected here, or finds _tearingDown set and builds nothing. The enclosing
        // block releases the mutex before the next await.
        QMutexLocker lock(&_receiveMutex);
        _tearingDown = true;
        for (ReceiveChain &chain : _receiveChains) {
            // Delivery stops before the stream is removed, so the feeder no longer pushes into a
            // stream the playout has dropped.
            stopFeeding(chain);
            elements += std::exchange(chain.elements, {});
            if (chain.stream)
                _graph->playout()->removeStream(std::exchange(chain.stream, nullptr));
        }
        _receiveChains.clear();
    }
    // The tracks are held by guarded pointers, as they may have been deleted elsewhere.
    for (const auto &track : std::as_const(_remoteTracks))
        if (track)
            track->markEnded();
    co_await _graph->discard(elements);
    // Deferred to the event loop, because this coroutine and whoever awaits it may still be
    // running on the object.
    if (self)
        deleteLater();
}
