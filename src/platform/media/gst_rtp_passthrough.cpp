/*
 * Defines a GStreamer element that pushes RTP buffers from its sink pad straight to its source
 * pad, except those of a payload type that has a delivery set. deliverTo() swaps in an immutable
 * Delivery under a lock; chain() and chainList() take a shared copy of it on the streaming thread
 * and run its callback with the lock released. feeding() finds the element by walking upstream
 * from a pad behind it. The element type is registered on first use, and each instance owns its
 * Deliveries until finalize().
 */
#include "platform/media/gst_rtp_passthrough.h"

#include <memory>
#include <mutex>

namespace {

// Where the packets of one payload type go instead of downstream.
struct Delivery {
    int payloadType = -1;
    std::function<void(GstBuffer *)> deliver;
};

struct Deliveries {
    std::mutex lock;
    std::shared_ptr<const Delivery> current; // guarded by lock
};

struct RtpPassthrough {
    // Must stay the first member: GObject and the casts here treat a pointer to the instance as a
    // pointer to its parent.
    GstElement parent;
    GstPad *sink;
    GstPad *src;
    guint latency;
    gboolean retransmission;
    // A pointer, because GObject hands out zeroed memory and runs no C++ constructors or
    // destructors: instanceInit() creates it and finalize() deletes it.
    Deliveries *deliveries;
};

struct RtpPassthroughClass {
    GstElementClass parent;
};

// Ids start at 1 because GObject reserves property id 0.
enum Property : guint { kLatency = 1, kRetransmission, kStats };

GType passthroughType();
#define TAVRI_RTP_PASSTHROUGH(object)                                                              \
    (G_TYPE_CHECK_INSTANCE_CAST((object), passthroughType(), RtpPassthrough))

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS("application/x-rtp"));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                           GST_STATIC_CAPS("application/x-rtp"));

GObjectClass *parentClass = nullptr;

// The shared copy keeps a Delivery alive while its callback runs, even if deliverTo() replaces it
// meanwhile. The old callback can therefore still be running just after deliverTo() returns.
std::shared_ptr<const Delivery> currentDelivery(RtpPassthrough *self) {
    std::lock_guard lock(self->deliveries->lock);
    return self->deliveries->current;
}

// The payload type of an RTP packet (the second byte without the marker bit), or -1.
int payloadTypeOf(GstBuffer *buffer) {
    guint8 header[2];
    if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header)
        return -1;
    // With the marker set, payload type 111 arrives as 0xEF, and 0xEF & 0x7f gives 111 again.
    return header[1] & 0x7f;
}

// The pads' parent is always a passthrough: no type check per packet.
GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer) {
    auto *self = reinterpret_cast<RtpPassthrough *>(parent);
    if (const auto delivery = currentDelivery(self);
        delivery && payloadTypeOf(buffer) == delivery->payloadType) {
        // The chain function owns the buffer and the callback only borrows it, so the reference is
        // dropped here; on the other path gst_pad_push() takes it over.
        delivery->deliver(buffer);
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    return gst_pad_push(self->src, buffer);
}

GstFlowReturn chainList(GstPad *, GstObject *parent, GstBufferList *list) {
    auto *self = reinterpret_cast<RtpPassthrough *>(parent);
    const auto delivery = currentDelivery(self);
    // With nothing to pick out, the list goes on whole instead of packet by packet.
    if (!delivery)
        return gst_pad_push_list(self->src, list);
    GstFlowReturn result = GST_FLOW_OK;
    // The first flow error ends the loop and is returned upstream; the packets after it are
    // dropped with the list.
    for (guint i = 0; i < gst_buffer_list_length(list) && result == GST_FLOW_OK; ++i) {
        // The list keeps its own reference to each buffer, so one that is pushed on needs an extra
        // reference for gst_pad_push() to consume.
        GstBuffer *buffer = gst_buffer_list_get(list, i);
        if (payloadTypeOf(buffer) == delivery->payloadType)
            delivery->deliver(buffer);
        else
            result = gst_pad_push(self->src, gst_buffer_ref(buffer));
    }
    gst_buffer_list_unref(list);
    return result;
}

void finalize(GObject *object) {
    delete TAVRI_RTP_PASSTHROUGH(object)->deliveries;
    // Chaining up is required, as the base classes release their own parts there; it comes last,
    // after this type's own cleanup.
    parentClass->finalize(object);
}

void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *spec) {
    RtpPassthrough *self = TAVRI_RTP_PASSTHROUGH(object);
    switch (id) {
    case kLatency:
        self->latency = g_value_get_uint(value);
        break;
    case kRetransmission:
        self->retransmission = g_value_get_boolean(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *spec) {
    RtpPassthrough *self = TAVRI_RTP_PASSTHROUGH(object);
    switch (id) {
    case kLatency:
        g_value_set_uint(value, self->latency);
        break;
    case kRetransmission:
        g_value_set_boolean(value, self->retransmission);
        break;
    case kStats:
        // What webrtcbin's statistics read from a jitter buffer; the engine's own jitter
        // buffer keeps the real figures.
        g_value_take_boxed(
            value, gst_structure_new("application/x-rtp-jitterbuffer-stats", "num-lost",
                                     G_TYPE_UINT64, guint64(0), "num-duplicates", G_TYPE_UINT64,
                                     guint64(0), "num-late", G_TYPE_UINT64, guint64(0),
                                     "rtx-success-count", G_TYPE_UINT64, guint64(0), nullptr));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void classInit(gpointer klass, gpointer) {
    auto *objectClass = G_OBJECT_CLASS(klass);
    auto *elementClass = GST_ELEMENT_CLASS(klass);
    // Kept for finalize(), which has to call the parent's version.
    parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(objectClass, kLatency,
                                    g_param_spec_uint("latency", "Latency",
                                                      "Kept for rtpbin; packets are never held", 0,
                                                      G_MAXUINT, 0, flags));
    g_object_class_install_property(objectClass, kRetransmission,
                                    g_param_spec_boolean("do-retransmission", "Retransmission",
                                                         "Kept for webrtcbin; unused", FALSE,
                                                         flags));
    g_object_class_install_property(
        objectClass, kStats,
        g_param_spec_boxed("stats", "Statistics", "Always zero", GST_TYPE_STRUCTURE,
                           GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "RTP passthrough", "Filter/Network/RTP",
                                          "Hands received RTP packets on at once", "Tavri Chat");
}

void instanceInit(GTypeInstance *instance, gpointer) {
    RtpPassthrough *self = reinterpret_cast<RtpPassthrough *>(instance);
    // Created before the pads are added, so chain() finds it in place from the first packet.
    self->deliveries = new Deliveries;
    self->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, chain);
    gst_pad_set_chain_list_function(self->sink, chainList);
    // Proxying lets caps and allocation queries pass through to the other side, so the neighbours
    // negotiate with each other rather than with this element.
    GST_PAD_SET_PROXY_CAPS(self->sink);
    GST_PAD_SET_PROXY_ALLOCATION(self->sink);
    GST_PAD_SET_PROXY_SCHEDULING(self->sink);
    // The element takes over the new pad's floating reference; the pointer kept in `sink` is
    // borrowed, and so is `src` below.
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->src = gst_pad_new_from_static_template(&srcTemplate, "src");
    GST_PAD_SET_PROXY_CAPS(self->src);
    GST_PAD_SET_PROXY_ALLOCATION(self->src);
    GST_PAD_SET_PROXY_SCHEDULING(self->src);
    gst_element_add_pad(GST_ELEMENT(self), self->src);
}

GType passthroughType() {
    static gsize type = 0;
    // One thread registers the type while others arriving at the same time wait; later calls just
    // read the stored value.
    if (g_once_init_enter(&type)) {
        const GType registered = g_type_register_static_simple(
            GST_TYPE_ELEMENT, g_intern_static_string("TavriRtpPassthrough"),
            sizeof(RtpPassthroughClass), classInit, sizeof(RtpPassthrough), instanceInit,
            GTypeFlags(0));
        g_once_init_leave(&type, registered);
    }
    return GType(type);
}

} // namespace

GstElement *gstpassthrough::make() {
    return GST_ELEMENT(g_object_new(passthroughType(), nullptr));
}

GstElement *gstpassthrough::feeding(GstPad *pad) {
    // webrtcbin's pad is a ghost of rtpbin's, which is a ghost of the payload demuxer's;
    // the demuxer's input comes from the passthrough. A few steps at most.
    GstPad *at = GST_PAD(gst_object_ref(pad));
    // Each round owns one reference, on `at`, and trades it for one on `next`. A null `next` ends
    // the walk without a result.
    for (int step = 0; step < 8 && at; ++step) {
        GstPad *next = nullptr;
        if (GST_IS_GHOST_PAD(at)) {
            next = gst_ghost_pad_get_target(GST_GHOST_PAD(at));
        } else if (GstElement *element = gst_pad_get_parent_element(at)) {
            // The reference from gst_pad_get_parent_element() goes to the caller, so only the pad
            // is released here.
            if (G_TYPE_CHECK_INSTANCE_TYPE(element, passthroughType())) {
                gst_object_unref(at);
                return element;
            }
            // Going upstream means crossing the element to its "sink" pad and on to the pad linked
            // there; an element without a pad of that name ends the search.
            if (GstPad *input = gst_element_get_static_pad(element, "sink")) {
                next = gst_pad_get_peer(input);
                gst_object_unref(input);
            }
            gst_object_unref(element);
        }
        gst_object_unref(at);
        at = next;
    }
    // A pad is left over only when the step limit ended the walk.
    if (at)
        gst_object_unref(at);
    return nullptr;
}

void gstpassthrough::deliverTo(GstElement *passthrough, int payloadType,
                               std::function<void(GstBuffer *)> deliver) {
    if (!passthrough || !G_TYPE_CHECK_INSTANCE_TYPE(passthrough, passthroughType()))
        return;
    // Stays null for an empty function, which is how chain() and chainList() know to pass
    // everything on.
    std::shared_ptr<const Delivery> delivery;
    if (deliver)
        delivery = std::make_shared<const Delivery>(Delivery{payloadType, std::move(deliver)});
    Deliveries *deliveries = TAVRI_RTP_PASSTHROUGH(passthrough)->deliveries;
    std::lock_guard lock(deliveries->lock);
    // The previous Delivery may be destroyed here with the lock held, so what its callback
    // captured must not call deliverTo() for this element from a destructor.
    deliveries->current = std::move(delivery);
}
