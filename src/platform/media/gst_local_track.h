#pragma once

#include "platform/media/audio_constraints.h"
#include "platform/media/audio_tap.h"
#include "platform/media/media_track.h"

#include <QCoroTask>
#include <QList>
#include <gst/gst.h>

class GstAudioGraph;

// A microphone capture: source, conversion to 48 kHz mono, the echo, noise and gain
// processing, the mute switch and the Opus encoder, ending in a tee. Every connection that
// sends this track takes one branch of the tee, so the audio is encoded once however many
// peers hear it.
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

    QString id() const override { return m_id; }
    bool isRemote() const override { return false; }
    bool isLive() const override { return m_live; }
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    bool setVolume(double) override { return false; }
    void stop() override;

private:
    GstElement *makeSource();
    void build();
    void installCaptureTap(GstElement *after);

    GstAudioGraph *m_graph;
    CaptureSettings m_settings;
    int m_defaultToneHz;
    AudioTap m_captureTap;
    QString m_id;
    QString m_prefix;
    QString m_echoProbe;
    bool m_live = false;
    bool m_enabled = true;
    QList<GstElement *> m_elements; // source first; each holds one reference of ours
    GstElement *m_mute = nullptr;
    GstElement *m_tee = nullptr;
};
