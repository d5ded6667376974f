#include "platform/media/gst_tick_receive.h"

#include <algorithm>
#include <nice/agent.h>
#include <utility>

struct TickReceive::Receiver {
    GstElement *iceSource = nullptr; // a reference
    GstPad *pad = nullptr;           // its source pad, a reference
    NiceAgent *agent = nullptr;      // a reference
    guint stream = 0;
    guint component = 0;
    GstClock *clock = nullptr;
};

namespace {

// On the mixing thread, while it reads the sockets: what nicesrc does with a packet.
void onPacket(NiceAgent *, guint, guint, guint size, gchar *data, gpointer context) {
    auto *receiver = static_cast<TickReceive::Receiver *>(context);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, data, size);
    const GstClockTime base = gst_element_get_base_time(receiver->iceSource);
    const GstClockTime now = gst_clock_get_time(receiver->clock);
    if (now >= base)
        GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer) = now - base;
    gst_pad_push(receiver->pad, buffer);
}

} // namespace

TickReceive::TickReceive(GstClock *clock)
    : _clock(GST_CLOCK(gst_object_ref(clock))), _context(g_main_context_new()),
      _parking(g_main_context_new()) {
}

TickReceive::~TickReceive() {
    shutdown();
    g_main_context_unref(_parking);
    g_main_context_unref(_context);
    gst_object_unref(_clock);
}

void TickReceive::adopt(GstElement *iceSource) {
    std::lock_guard lock(_mutex);
    if (_stopped)
        return;
    _requests.push_back({GST_ELEMENT(gst_object_ref(iceSource)), true, {}});
}

void TickReceive::release(GstElement *iceSource, std::function<void()> done) {
    {
        std::lock_guard lock(_mutex);
        if (!_stopped) {
            _requests.push_back({GST_ELEMENT(gst_object_ref(iceSource)), false, std::move(done)});
            return;
        }
    }
    if (done)
        done();
}

void TickReceive::tick() {
    {
        std::lock_guard lock(_mutex);
        _applying.swap(_requests);
    }
    if (!_applying.empty())
        apply(_applying);
    // Every packet that has arrived since the last block, on every adopted socket: one poll
    // finds every socket with packets waiting, and each is read until it is empty. What
    // arrives after the poll waits for the next block. (A second pass would always run:
    // dispatching a socket wakes the context, which makes the next poll return at once.)
    g_main_context_iteration(_context, FALSE);
}

void TickReceive::apply(std::vector<Request> &requests) {
    for (Request &request : requests) {
        auto found = std::find_if(_receivers.begin(), _receivers.end(), [&](Receiver *receiver) {
            return receiver->iceSource == request.iceSource;
        });
        if (request.adopt && found == _receivers.end()) {
            auto *receiver = new Receiver{GST_ELEMENT(gst_object_ref(request.iceSource)),
                                          gst_element_get_static_pad(request.iceSource, "src"),
                                          nullptr,
                                          0,
                                          0,
                                          _clock};
            g_object_get(request.iceSource, "agent", &receiver->agent, "stream", &receiver->stream,
                         "component", &receiver->component, nullptr);
            if (receiver->pad && receiver->agent && receiver->stream && receiver->component &&
                nice_agent_attach_recv(receiver->agent, receiver->stream, receiver->component,
                                       _context, &onPacket, receiver)) {
                _receivers.push_back(receiver);
            } else {
                detach(receiver); // not a source that can be read here: it keeps its own
            }
        } else if (!request.adopt && found != _receivers.end()) {
            Receiver *receiver = *found;
            _receivers.erase(found);
            // No reading at all from here on: the connection is closing.
            nice_agent_attach_recv(receiver->agent, receiver->stream, receiver->component, _parking,
                                   nullptr, nullptr);
            detach(receiver);
        }
        if (request.done)
            request.done();
        gst_object_unref(request.iceSource);
    }
    requests.clear();
}

void TickReceive::detach(Receiver *receiver) {
    if (receiver->agent)
        g_object_unref(receiver->agent);
    if (receiver->pad)
        gst_object_unref(receiver->pad);
    gst_object_unref(receiver->iceSource);
    delete receiver;
}

void TickReceive::shutdown() {
    std::vector<Request> pending;
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        pending.swap(_requests);
    }
    apply(pending);
    for (Receiver *receiver : std::exchange(_receivers, {})) {
        nice_agent_attach_recv(receiver->agent, receiver->stream, receiver->component, _parking,
                               nullptr, nullptr);
        detach(receiver);
    }
}
