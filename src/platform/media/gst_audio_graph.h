#pragma once

#include "platform/media/audio_tap.h"
#include "platform/media/completion.h"
#include "platform/media/gst_playout.h"

#include <QAtomicInt>
#include <QCoroTask>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <optional>
#include <vector>

// The engine's one pipeline and its playback side: a silent live source clocks the output,
// the playout mixes every received stream into its blocks (GstPlayout), then the mix
// passes the echo probes that the captures' echo cancellers listen to, then the output
// device. Captures and connections add their own elements to the same pipeline.
class GstAudioGraph : public QObject {
    Q_OBJECT
public:
    // outputBlockMs: the duration of each block of the mix.
    GstAudioGraph(bool synthetic, int outputBlockMs, JitterBuffer::Settings jitter,
                  QObject *parent);
    ~GstAudioGraph() override;

    // Builds and starts the pipeline off the Qt thread (it may connect to the sound server);
    // throws MediaError when it cannot play. Concurrent callers share one start.
    QCoro::Task<> ensureStarted();

    GstElement *pipeline() const { return _pipeline; }
    GstPlayout *playout() const { return _playout.get(); }
    // Each echo canceller needs an echo probe of its own; the playback path holds a few in
    // a row so that a new microphone can start while the old one still runs. Empty when
    // all are taken.
    QString acquireEchoProbe();
    void releaseEchoProbe(const QString &name);
    bool synthetic() const { return _synthetic; }
    // Thread-safe.
    QString uniqueName(const QString &prefix);

    // Plays on another output device from now on (empty: the default device): a new sink
    // takes over between two buffers. Throws MediaError when the device cannot play.
    QCoro::Task<> switchOutput(QString deviceId);

    void setOutputTap(AudioTap tap);

    // Every sink waits for the new total latency from now on (after an element asked for
    // it). Runs on the worker thread.
    void recalculateLatency();

    // Runs work on the engine's worker thread (state changes that may block) and resumes
    // the caller on this thread once it is done. Work runs in submission order.
    QCoro::Task<> offMainThread(std::function<void()> work);
    // A completion for work that another thread finishes (resolve it by posting to this
    // object); it is failed when the graph goes first, so its waiter is never left behind.
    Completion<bool> pendingCompletion();

private:
    static QCoro::Task<> awaitDone(Completion<bool> done);

public:
    // Stops the elements (in the given order) and removes them from the pipeline off the
    // main thread; drops one reference to each.
    QCoro::Task<> discard(const QList<GstElement *> &elements);

    // Stops everything now (engine shutdown).
    void shutdown();

private:
    QString build(); // on the worker thread; the failure, or empty
    void stopPipeline();

public:
signals:
    // An element reported an error (its name and the message).
    void elementError(const QString &elementName, const QString &message);

private:
    static const guint64 kSinkDeadlineNs;
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    static void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer);
    static void onHandoff(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer self);
    GstElement *makeOutputSink();
    GstElement *makeDeviceSink(const QString &deviceId); // null when the device cannot play
    static QCoro::Task<> swapSink(QPointer<GstAudioGraph> graph, GstPad *feed, GstPad *oldInput,
                                  GstPad *newInput);

    bool _synthetic;
    int _outputBlockMs;
    QString _probeName;
    QList<bool> _probeTaken;
    std::optional<Completion<QString>> _started; // the result of build(), once asked for
    // Work handed to the worker whose caller has not been resumed yet: its result is posted
    // to this object, so whatever is still waiting when the graph goes is failed then.
    std::vector<Completion<bool>> _pendingWork;
    QAtomicInt _nameCounter;
    GstClock *_clock;
    std::unique_ptr<GstPlayout> _playout;
    GstElement *_pipeline = nullptr;
    GstElement *_sink = nullptr;
    GstElement *_sinkFeed = nullptr; // the element before the sink
    QMutex _tapMutex;
    AudioTap _outputTap;
    QThreadPool _worker;
};
