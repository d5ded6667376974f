#pragma once

#include <gst/gst.h>

// Takes the place of the jitter buffer that rtpbin puts on every received stream (through
// its "request-jitterbuffer" signal): each packet goes on at once, on the thread that
// received it. The engine keeps its own jitter buffer in front of the mix, so a received
// packet costs no wake-up of a jitter buffer thread of its own. It has the properties that
// rtpbin and webrtcbin set on a jitter buffer; they change nothing here.
namespace gstpassthrough {
// A new element (floating reference, as the signal hands it over).
GstElement *make();
} // namespace gstpassthrough
