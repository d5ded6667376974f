#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

// The answer to a call made with QDBusConnection::asyncCall: its reply, or the error message the
// bus made of a failure or of the call's timeout. A pending call always ends one way or the
// other, so this always returns.
inline QCoro::Task<QDBusMessage> dbusAnswer(QDBusPendingCall pending) {
    QDBusPendingCallWatcher watcher(pending);
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    co_return watcher.reply();
}
