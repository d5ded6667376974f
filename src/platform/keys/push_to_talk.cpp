#include "platform/keys/push_to_talk.h"

#include "platform/keys/key_watcher.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <coroutine>
#include <utility>

// A capture's outcome, awaited by the one coroutine that started it.
struct PushToTalk::PendingCapture {
    bool done = false;
    std::optional<int> key;
    std::coroutine_handle<> waiter;

    void finish(std::optional<int> captured) {
        if (done)
            return;
        done = true;
        key = captured;
        if (auto resumed = std::exchange(waiter, {}))
            resumed.resume();
    }

    struct Awaiter {
        std::shared_ptr<PendingCapture> capture;
        bool await_ready() const noexcept { return capture->done; }
        void await_suspend(std::coroutine_handle<> handle) const { capture->waiter = handle; }
        std::optional<int> await_resume() const { return capture->key; }
    };
};

PushToTalk::PushToTalk(QObject *parent)
    : QObject(parent),
      _hook({[this](keys::PttHook &) { return installPlatformWatcher(); },
             [this](std::intptr_t handle) { removePlatformWatcher(handle); }},
            [this](std::function<void()> task) {
                QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
            }) {
}

PushToTalk::PushToTalk(keys::PttHook::Backend backend, QObject *parent)
    : QObject(parent), _hook(std::move(backend), [this](std::function<void()> task) {
          QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
      }) {
}

PushToTalk::~PushToTalk() {
    _hook.removePttHook();
    // A capture whose key is still on its way (its task dies with this object) ends as well.
    if (auto capture = std::exchange(_capture, nullptr))
        capture->finish(std::nullopt);
}

void PushToTalk::setKeyCodeSource(keys::PttHook::KeyCodeSource source) {
    _hook.setKeyCodeSource(std::move(source));
}

void PushToTalk::installPttHook(keys::PttCallback callback) {
    const bool before = available();
    keys::PttCallback told;
    if (callback) {
        told = [this, callback = std::move(callback)](bool down) {
            emit keyEdge(down);
            callback(down);
        };
    }
    _hook.installPttHook(std::move(told));
    if (available() != before)
        emit availableChanged();
}

void PushToTalk::removePttHook() {
    const bool before = available();
    const bool waiting = _hook.capturing();
    _hook.removePttHook();
    if (waiting)
        finishCapture(_capture, std::nullopt);
    if (available() != before)
        emit availableChanged();
}

QCoro::Task<std::optional<int>> PushToTalk::captureKey() {
    cancelCapture();
    auto capture = std::make_shared<PendingCapture>();
    _capture = capture;
    _hook.setCaptureCallback(
        [this, capture](int virtualKey) { finishCapture(capture, virtualKey); });
    // Named, not a temporary: GCC 12 destroys a temporary of a co_await expression twice.
    PendingCapture::Awaiter awaiter{capture};
    const std::optional<int> key = co_await awaiter;
    co_return key;
}

void PushToTalk::cancelCapture() {
    if (!_hook.capturing())
        return; // none waits, or its key is already on its way
    _hook.setCaptureCallback(nullptr);
    finishCapture(_capture, std::nullopt);
}

void PushToTalk::finishCapture(const std::shared_ptr<PendingCapture> &capture,
                               std::optional<int> key) {
    if (!capture)
        return;
    const std::shared_ptr<PendingCapture> kept = capture; // the member may be the one reset
    if (_capture == kept)
        _capture.reset();
    kept->finish(key);
}

std::intptr_t PushToTalk::installPlatformWatcher() {
    const std::intptr_t handle = keys::installKeyWatcher(&keys::PttHook::sink, &_hook);
    const int descriptor = keys::keyWatcherDescriptor(handle);
    if (handle == 0 || descriptor < 0)
        return handle; // Windows: the thread's message loop calls the hook itself
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, notifier, [notifier, handle] {
        if (!keys::dispatchKeyEvents(handle))
            notifier->setEnabled(false);
    });
    // Events that arrived while the watcher was being set up already wait in its queue, where
    // the descriptor no longer shows them.
    QMetaObject::invokeMethod(
        notifier, [handle] { keys::dispatchKeyEvents(handle); }, Qt::QueuedConnection);
    _watcherNotifier = notifier;
    return handle;
}

void PushToTalk::removePlatformWatcher(std::intptr_t handle) {
    delete _watcherNotifier.data();
    keys::removeKeyWatcher(handle);
}
