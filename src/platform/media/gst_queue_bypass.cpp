#include "platform/media/gst_queue_bypass.h"

#include <memory>
#include <mutex>

namespace gstqueue {

namespace {

// Shared by the probes on the queue's input and on the pad after the queue.
struct Bypass {
    Bypass(GstPad *pad, std::function<bool()> ready) : ready(std::move(ready)) {
        g_weak_ref_init(&target, pad);
    }
    ~Bypass() { g_weak_ref_clear(&target); }

    // Weak: the probe on the target holds this, and the target must still be able to go.
    GWeakRef target;
    const std::function<bool()> ready;
    std::mutex lock;
    // The last buffer let into the queue (none after an event: it keeps the bypass off
    // until a buffer queued behind it has come out) and the last one that reached the
    // target, by timestamp.
    GstClockTime lastQueued = GST_CLOCK_TIME_NONE;
    GstClockTime lastArrived = GST_CLOCK_TIME_NONE;
    bool direct = false; // only touched by the feeding thread

    using Holder = std::shared_ptr<Bypass>;
    static Bypass &of(gpointer data) { return **static_cast<Holder *>(data); }
    static void release(gpointer data) { delete static_cast<Holder *>(data); }
};

// On the target: runs under the target's stream lock, so a buffer that the feeding thread
// hands over afterwards is processed after this one.
GstPadProbeReturn onArrival(GstPad *, GstPadProbeInfo *info, gpointer data) {
    Bypass &bypass = Bypass::of(data);
    const GstClockTime pts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    std::lock_guard lock(bypass.lock);
    bypass.lastArrived = pts;
    return GST_PAD_PROBE_OK;
}

// On the queue's input, on the feeding thread.
GstPadProbeReturn onInput(GstPad *, GstPadProbeInfo *info, gpointer data) {
    Bypass &bypass = Bypass::of(data);
    const bool isBuffer = GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER;
    const GstClockTime pts = isBuffer ? GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)) : 0;
    if (bypass.direct && !bypass.ready()) {
        // Held back again: everything handed over earlier has been processed, the queue
        // is empty, so queueing from here on keeps the order.
        bypass.direct = false;
    }
    if (!bypass.direct) {
        std::lock_guard lock(bypass.lock);
        const bool drained =
            GST_CLOCK_TIME_IS_VALID(bypass.lastQueued) && bypass.lastQueued == bypass.lastArrived;
        if (!isBuffer || !drained || !GST_CLOCK_TIME_IS_VALID(pts) || !bypass.ready()) {
            bypass.lastQueued = isBuffer ? pts : GST_CLOCK_TIME_NONE;
            return GST_PAD_PROBE_OK;
        }
        bypass.direct = true;
    }
    auto *target = static_cast<GstPad *>(g_weak_ref_get(&bypass.target));
    if (!target) {
        bypass.direct = false; // being torn down: let the queue drop it
        return GST_PAD_PROBE_OK;
    }
    if (isBuffer) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GST_PAD_PROBE_INFO_DATA(info) = nullptr;
        gst_pad_chain(target, buffer);
        GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_OK;
    } else {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        GST_PAD_PROBE_INFO_DATA(info) = nullptr;
        gst_pad_send_event(target, event);
    }
    gst_object_unref(target);
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

void bypassWhenDrained(GstElement *queue, std::function<bool()> ready) {
    GstPad *output = gst_element_get_static_pad(queue, "src");
    GstPad *target = output ? gst_pad_get_peer(output) : nullptr;
    GstPad *input = gst_element_get_static_pad(queue, "sink");
    if (target && input) {
        auto bypass = std::make_shared<Bypass>(target, std::move(ready));
        gst_pad_add_probe(target, GST_PAD_PROBE_TYPE_BUFFER, &onArrival, new Bypass::Holder(bypass),
                          &Bypass::release);
        gst_pad_add_probe(
            input, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            &onInput, new Bypass::Holder(bypass), &Bypass::release);
    }
    for (GstPad *pad : {output, target, input})
        if (pad)
            gst_object_unref(pad);
}

} // namespace gstqueue
