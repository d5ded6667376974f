#include "ui/toast_queue.h"

ToastQueue::ToastQueue(QObject *parent) : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setInterval(durationMs);
    connect(&_timer, &QTimer::timeout, this, &ToastQueue::next);
}

void ToastQueue::show(const QString &text, bool ok) {
    if (text.isEmpty())
        return;
    _queue.enqueue({text, ok});
    if (!_showing)
        next();
}

void ToastQueue::next() {
    if (_queue.isEmpty()) {
        _showing = false;
        emit currentChanged();
        return;
    }
    const Toast toast = _queue.dequeue();
    _text = toast.text;
    _ok = toast.ok;
    _showing = true;
    emit currentChanged();
    _timer.start();
}
