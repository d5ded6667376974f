#pragma once

#include "platform/media/audio_constraints.h"
#include "platform/media/audio_tap.h"
#include "platform/media/media_track.h"

#include <QCoroTask>
#include <QList>
#include <atomic>
#include <gst/gst.h>
#include <memory>

class GstAudioGraph;

// A microphone capture: source, conversion to 48 kHz mono, the mute gate, the echo, noise
// and gain processing and the Opus encoder, ending in a tee. Every connection that sends
// this track takes one branch of the tee, so the audio is encoded once however many peers
// hear it. While the track is disabled (muted, push-to-talk key up) the gate lets through no
// sound, only a frame of silence now and then: next to nothing is processed, encoded or sent,
// and the peers take the pause for the discontinuous transmission of a silent speaker; the
// device keeps running, so the first words after unmuting are not lost to a device start.
class GstLocalTrack : public MediaTrack {
    Q_OBJECT
public:
    GstLocalTrack(GstAudioGraph *graph, CaptureSettings settings, int defaultToneHz,
                  AudioTap captureTap, QObject *parent);
    ~GstLocalTrack() override;

    // Starts the capture; resolves once audio flows, throws MediaError when it cannot.
    QCoro::Task<> start();
    // Stops the capture and waits until its elements are gone.
    QCoro::Task<> stopAndWait();

    // A new branch of the encoded audio (caller owns the reference); null once stopped.
    GstPad *requestBranch();
    // Gives a branch back (takes the reference).
    void releaseBranch(GstPad *branch);

    // How many of its packets the peers report lost (the worst of them), in percent: the
    // encoder adds redundancy for that many, and none on a clean network.
    void setLossHint(int percent);

    QString id() const override { return _id; }
    bool isRemote() const override { return false; }
    bool isLive() const override { return _live; }
    bool isEnabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    bool setVolume(double) override { return false; }
    void stop() override;

private:
    GstElement *makeSource();
    void build();
    void installCaptureTap(GstElement *after);
    void installGate(GstElement *after);
    // Longer packets while the track goes to many connections.
    void choosePacketDuration();
    // The capture block follows the packet duration.
    void followPacketDuration();
    static void configureCaptureBlock(GstElement *source, int blockMs);

    GstAudioGraph *_graph;
    CaptureSettings _settings;
    int _defaultToneHz;
    AudioTap _captureTap;
    QString _id;
    QString _prefix;
    QString _echoProbe;
    bool _live = false;
    bool _enabled = true;
    QList<GstElement *> _elements; // source first; each holds one reference of ours
    // Read by the gate on the capture thread.
    std::shared_ptr<std::atomic<bool>> _open = std::make_shared<std::atomic<bool>>(true);
    GstElement *_tee = nullptr;
    GstElement *_encoder = nullptr;
    int _lossHint = 0;
    int _branches = 0;
    int _frameMs = 0; // what the encoder makes now
    int _blockMs = 0; // what the source delivers at a time
    GstElement *_source = nullptr;
};
