#include "voice/ptt/ptt_qt.h"

#include "platform/keys/key_watcher.h"
#include "voice/ptt/ptt_hook.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <utility>

namespace ptt {

namespace {

// Watches the key watcher's descriptor while a hook is installed (X11); Windows needs none, its
// hook is called from the thread's message loop.
QPointer<QSocketNotifier> watcherNotifier;

std::intptr_t installWatcher() {
    const std::intptr_t handle = keys::installKeyWatcher(&_pttKeyboardProc);
    const int descriptor = keys::keyWatcherDescriptor(handle);
    if (handle == 0 || descriptor < 0)
        return handle;
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, handle] {
        if (!keys::dispatchKeyEvents(handle))
            notifier->setEnabled(false);
    });
    // Events that arrived while the watcher was being set up already wait in its queue, where
    // the descriptor no longer shows them.
    QMetaObject::invokeMethod(
        notifier, [handle] { keys::dispatchKeyEvents(handle); }, Qt::QueuedConnection);
    watcherNotifier = notifier;
    return handle;
}

void removeWatcher(std::intptr_t handle) {
    delete watcherNotifier.data();
    keys::removeKeyWatcher(handle);
}

void postToApplication(std::function<void()> task) {
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

} // namespace

void usePlatformKeyWatcher() {
    setPttHookBackend({installWatcher, removeWatcher});
    setPttPost(postToApplication);
}

} // namespace ptt
