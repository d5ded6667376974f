#pragma once

#include <functional>
#include <gst/gst.h>

namespace gstqueue {

// Lets data skip the thread of `queue` (already linked downstream) while nothing holds it
// back: once `ready()` says the path after the queue takes data without waiting and every
// buffer let into the queue has reached the pad after it, the thread that feeds the queue
// hands buffers and events to that pad itself, saving a thread wake-up per buffer. While
// `ready()` is false, data goes through the queue as before, so a path that is held back
// (or a leaky queue's drops) never stalls the feeding thread. Flow errors from the path
// after the queue are not passed upstream, as a leaky queue would not either. `ready` runs
// on the feeding thread.
void bypassWhenDrained(GstElement *queue, std::function<bool()> ready);

} // namespace gstqueue
