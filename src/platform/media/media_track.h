#pragma once

#include <QObject>
#include <QString>

// One audio track: a local capture or the audio received from a peer.
class MediaTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaTrack() override;

    virtual QString id() const = 0;
    QString kind() const { return QStringLiteral("audio"); }
    virtual bool isRemote() const = 0;
    // False once stopped, released or its connection closed.
    virtual bool isLive() const = 0;

    // A disabled local track sends silence (nothing, with discontinuous transmission); a
    // disabled remote track is not played. Takes effect at once.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    // Playback gain of a received track, 0.0 (silent) to 2.0 (double amplitude), applied at
    // once. Returns false for local or ended tracks.
    virtual bool setVolume(double gain) = 0;

    // Ends the track for good: a local capture stops and releases its device.
    virtual void stop() = 0;

signals:
    void ended();
};
