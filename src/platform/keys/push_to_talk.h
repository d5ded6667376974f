#pragma once

#include "platform/keys/ptt_hook.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QSocketNotifier;

// Push-to-talk for the whole process: the global key hook and what it delivers. Made once at
// start-up and handed to the workspace, which installs the hook for its lifetime and is told
// the key's edges, and to the settings page, which captures a new key through it.
//
// Everything runs on the thread that made it (the user-interface thread). The hook's tasks are
// queued on this object, so none runs after it is gone.
class PushToTalk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per process")
    // A hook is installed: push-to-talk can be used and a key can be captured.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
public:
    // On this platform's global key watcher, read on this thread's event loop.
    explicit PushToTalk(QObject *parent = nullptr);
    // On the given watcher (tests).
    explicit PushToTalk(keys::PttHook::Backend backend, QObject *parent = nullptr);
    ~PushToTalk() override;

    // Where the push-to-talk key comes from (the user's settings); none until one is given.
    void setKeyCodeSource(keys::PttHook::KeyCodeSource source);

    bool available() const { return _hook.hook() != 0; }
    bool keyDown() const { return _hook.keyDown(); }
    bool capturing() const { return _hook.capturing(); }

    // Installs the hook unless one is installed and makes `callback` the one told the key's
    // edges (true down, false up). A failed installation is tried again by the next call.
    void installPttHook(keys::PttCallback callback);
    // Removes the hook; forgets the callback and a held key, and cancels a capture.
    void removePttHook();

    // Waits for the next key pressed and gives its virtual-key code, or none when the capture
    // is cancelled: by cancelCapture, by a new capture, by the hook's removal or by the end of
    // this object. Push-to-talk waits while a capture does.
    QCoro::Task<std::optional<int>> captureKey();
    // Cancels the capture that still waits for its key; a key already pressed is delivered.
    void cancelCapture();

    // The hook itself, for a key watcher (and tests) to feed.
    keys::PttHook &hook() { return _hook; }

signals:
    void availableChanged();
    // The push-to-talk key went down (true) or up (false), told in the queued task just before
    // the installed callback.
    void keyEdge(bool down);

private:
    struct PendingCapture;

    std::intptr_t installPlatformWatcher();
    void removePlatformWatcher(std::intptr_t handle);
    void finishCapture(const std::shared_ptr<PendingCapture> &capture, std::optional<int> key);

    keys::PttHook _hook;
    QPointer<QSocketNotifier> _watcherNotifier; // while the platform's watcher is read here
    std::shared_ptr<PendingCapture> _capture;   // until its key is delivered or it is cancelled
};
