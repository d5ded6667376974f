#pragma once

#include <functional>
#include <gst/gst.h>

// Takes the place of the jitter buffer that rtpbin puts on every received stream (through
// its "request-jitterbuffer" signal): each packet goes on at once, on the thread that
// received it. The engine keeps its own jitter buffer in front of the mix, so a received
// packet costs no wake-up of a jitter buffer thread of its own. It has the properties that
// rtpbin and webrtcbin set on a jitter buffer; they change nothing here.
//
// rtpbin makes one per received stream (SSRC), after the RTP session has counted its
// packets for the receiver reports. Once the stream has its pad on webrtcbin and a place in
// the mix, the packets of its payload type can go there from here (deliverTo), rather than
// on through the payload demuxer, two ghost pads and a sink that drops them anyway.
namespace gstpassthrough {
// A new element (floating reference, as the signal hands it over).
GstElement *make();

// The passthrough whose packets come out of `pad` (a received stream's pad of webrtcbin),
// following ghost pads and the elements between; a new reference, or null when there is
// none.
GstElement *feeding(GstPad *pad);

// From the next packet on, hands each packet of that payload type to `deliver` (on the
// thread that received it, which keeps its reference) instead of passing it on; packets of
// any other type still go on. An empty function passes everything on again. Any thread.
void deliverTo(GstElement *passthrough, int payloadType, std::function<void(GstBuffer *)> deliver);
} // namespace gstpassthrough
