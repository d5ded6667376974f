// The stand-in for rtpbin's jitter buffer: it passes every packet on, or hands the packets of
// one payload type to the mix instead, and it is found from the pad it feeds through the
// ghost pads and elements between.
#include "platform/media/gst_rtp_passthrough.h"

#include <QTest>
#include <vector>

namespace {

// A 12-byte RTP header and two bytes of payload.
GstBuffer *rtpPacket(int payloadType, int sequence) {
    const guint8 packet[14] = {0x80,
                               guint8(payloadType & 0x7f),
                               guint8(sequence >> 8),
                               guint8(sequence & 0xff),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               1,
                               0xab,
                               0xcd};
    return gst_buffer_new_memdup(packet, sizeof packet);
}

int payloadTypeOf(GstBuffer *buffer) {
    guint8 header[2] = {0, 0};
    gst_buffer_extract(buffer, 0, header, sizeof header);
    return header[1] & 0x7f;
}

// passthrough ! fakesink in a playing pipeline, fed from a pad of the test's own.
class Harness {
public:
    Harness() {
        pipeline = gst_pipeline_new(nullptr);
        passthrough = gstpassthrough::make();
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, "async", FALSE, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(&Harness::onHandoff), this);
        gst_bin_add_many(GST_BIN(pipeline), passthrough, sink, nullptr);
        linked = gst_element_link(passthrough, sink);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        feed = gst_pad_new("feed", GST_PAD_SRC);
        GstPad *input = gst_element_get_static_pad(passthrough, "sink");
        linked = linked && gst_pad_link(feed, input) == GST_PAD_LINK_OK;
        gst_object_unref(input);
        gst_pad_set_active(feed, TRUE);
        gst_pad_push_event(feed, gst_event_new_stream_start("rtp"));
        gst_pad_push_event(feed,
                           gst_event_new_caps(gst_caps_new_empty_simple("application/x-rtp")));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(feed, gst_event_new_segment(&segment));
    }
    ~Harness() {
        gst_pad_set_active(feed, FALSE);
        gst_object_unref(feed);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    GstFlowReturn push(int payloadType, int sequence) {
        return gst_pad_push(feed, rtpPacket(payloadType, sequence));
    }

    GstElement *pipeline = nullptr;
    GstElement *passthrough = nullptr;
    GstPad *feed = nullptr;
    bool linked = false;
    std::vector<int> passedOn; // payload types that reached the sink, in order

private:
    static void onHandoff(GstElement *, GstBuffer *buffer, GstPad *, gpointer self) {
        static_cast<Harness *>(self)->passedOn.push_back(payloadTypeOf(buffer));
    }
};

} // namespace

class RtpPassthroughTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }

    void passesEveryPacketOnByDefault() {
        Harness harness;
        QVERIFY(harness.linked);
        QCOMPARE(harness.push(111, 1), GST_FLOW_OK);
        QCOMPARE(harness.push(0, 2), GST_FLOW_OK);
        QCOMPARE(harness.passedOn, (std::vector<int>{111, 0}));
    }

    void handsOnePayloadTypeToItsDeliveryAndPassesTheRestOn() {
        Harness harness;
        QVERIFY(harness.linked);
        std::vector<int> delivered;
        gstpassthrough::deliverTo(harness.passthrough, 111, [&delivered](GstBuffer *rtp) {
            delivered.push_back(payloadTypeOf(rtp));
        });
        QCOMPARE(harness.push(111, 1), GST_FLOW_OK);
        QCOMPARE(harness.push(126, 2), GST_FLOW_OK);
        QCOMPARE(harness.push(111, 3), GST_FLOW_OK);
        QCOMPARE(delivered, (std::vector<int>{111, 111}));
        QCOMPARE(harness.passedOn, (std::vector<int>{126}));

        // Without a delivery, everything goes on again.
        gstpassthrough::deliverTo(harness.passthrough, -1, {});
        QCOMPARE(harness.push(111, 4), GST_FLOW_OK);
        QCOMPARE(delivered.size(), size_t(2));
        QCOMPARE(harness.passedOn, (std::vector<int>{126, 111}));
    }

    void isFoundFromThePadItFeedsThroughGhostPads() {
        // outer bin [ inner bin [ passthrough ! identity ] ] with ghosts of identity's output,
        // as webrtcbin's pad is a ghost of rtpbin's, which is a ghost of the demuxer's.
        GstElement *outer = gst_bin_new(nullptr);
        GstElement *inner = gst_bin_new(nullptr);
        GstElement *passthrough = gstpassthrough::make();
        GstElement *between = gst_element_factory_make("identity", nullptr);
        gst_bin_add_many(GST_BIN(inner), passthrough, between, nullptr);
        gst_bin_add(GST_BIN(outer), inner);
        QVERIFY(gst_element_link(passthrough, between));
        GstPad *output = gst_element_get_static_pad(between, "src");
        GstPad *innerGhost = gst_ghost_pad_new("src", output);
        gst_element_add_pad(inner, innerGhost);
        GstPad *outerGhost = gst_ghost_pad_new("src", innerGhost);
        gst_element_add_pad(outer, outerGhost);

        GstElement *found = gstpassthrough::feeding(outerGhost);
        QCOMPARE(found, passthrough);
        if (found)
            gst_object_unref(found);
        gst_object_unref(output);
        gst_object_unref(outer);

        // A pad with no passthrough upstream: none.
        GstElement *alone =
            GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
        GstPad *aloneOutput = gst_element_get_static_pad(alone, "src");
        GstElement *none = gstpassthrough::feeding(aloneOutput);
        QCOMPARE(none, nullptr);
        if (none)
            gst_object_unref(none);
        gst_object_unref(aloneOutput);
        gst_object_unref(alone);
    }
};

QTEST_GUILESS_MAIN(RtpPassthroughTest)
#include "rtp_passthrough_test.moc"
