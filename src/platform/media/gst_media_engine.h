#pragma once

#include "platform/media/audio_tap.h"
#include "platform/media/jitter_buffer.h"
#include "platform/media/media_engine.h"

#include <QTimer>
#include <memory>
#include <vector>

class GstAudioGraph;

// The engine on GStreamer: one pipeline holds the capture, every peer's webrtcbin and the
// playback mix.
class GstMediaEngine : public MediaEngine {
    Q_OBJECT
public:
    explicit GstMediaEngine(MediaEngineConfig config, QObject *parent = nullptr);
    ~GstMediaEngine() override;

    QCoro::Task<MediaStream *> getUserMedia(QVariantMap request) override;
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<> setAudioOutput(QString deviceId) override;
    QCoro::Task<PeerConnection *> createPeerConnection(QVariantMap configuration = {}) override;

    // Diagnostics for tests and benchmarks: everything that reaches the synthetic output,
    // and the raw audio of captures started after the call.
    void setOutputTap(AudioTap tap);
    void setCaptureTap(AudioTap tap);
    // The factory names of every element in the pipeline, bins searched through.
    QStringList elementFactories() const;
    // Whether any connection's ICE agent would ask the router for port mappings (UPnP).
    bool asksForPortMappings() const;
    // What the jitter buffer of each stream received now has seen, oldest stream first.
    std::vector<JitterBuffer::Stats> receiveStats() const;

private:
    QCoro::Task<GstAudioGraph *> startedGraph();
    void updateLossHints();

    MediaEngineConfig _config;
    std::unique_ptr<GstAudioGraph> _graph;
    AudioTap _captureTap;
    QTimer _lossHints;
    int _lossHint = 0;
};
