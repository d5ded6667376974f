#pragma once

#include <functional>
#include <gst/gst.h>
#include <mutex>
#include <vector>

// Reads the sockets of every connected peer on the mixing thread, once per mix block,
// instead of on a thread per connection that wakes for every packet. A connection's ICE
// source (nicesrc) keeps receiving on its own until it is adopted here; from then on the
// packets it would have read are read here and handed to it to push on as it would have.
// All of them wait for the mix anyway, so reading them at the start of each block delays
// no audio.
class TickReceive {
public:
    explicit TickReceive(GstClock *clock);
    ~TickReceive();
    TickReceive(const TickReceive &) = delete;
    TickReceive &operator=(const TickReceive &) = delete;

    // Any thread. The ICE source must have passed packets already (it has once its
    // connection is up), so its pad holds the stream's events.
    void adopt(GstElement *iceSource);
    // Any thread. Stops reading for that source; `done` runs once no packet of it is read
    // or pushed any more (on the mixing thread, or at once when it was never adopted).
    void release(GstElement *iceSource, std::function<void()> done);
    // The mixing thread, at the start of each block.
    void tick();
    // The pipeline has stopped: nothing ticks any more; gives everything back.
    void shutdown();

    struct Receiver; // one adopted ICE source

private:
    struct Request {
        GstElement *iceSource = nullptr; // a reference
        bool adopt = false;
        std::function<void()> done;
    };

    void apply(std::vector<Request> &requests);
    void detach(Receiver *receiver);

    GstClock *_clock;
    GMainContext *_context;
    // Where released sockets are parked: nothing reads them here (a socket that is not
    // read stays ready, and would keep the mixing thread busy) until their connection goes.
    GMainContext *_parking;
    std::mutex _mutex;
    std::vector<Request> _requests;     // guarded by _mutex
    std::vector<Request> _applying;     // the mixing thread's
    std::vector<Receiver *> _receivers; // the mixing thread's
    bool _stopped = false;              // guarded by _mutex
};
