/*
 * Shows notices one at a time: show() queues a text and starts it at once when idle, and the
 * single-shot timer calls next() until the queue is empty.
 */
#include "workspace/toast_queue.h"

ToastQueue::ToastQueue(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(durationMs);
    connect(&m_timer, &QTimer::timeout, this, &ToastQueue::next);
}

void ToastQueue::show(const QString &text, bool ok) {
    if (text.isEmpty())
        return;
    m_queue.enqueue({text, ok});
    // While a toast is up, the timer brings the next one.
    if (!m_showing)
        next();
}

void ToastQueue::next() {
    if (m_queue.isEmpty()) {
        m_showing = false;
        emit currentChanged();
        return;
    }
    const Toast toast = m_queue.dequeue();
    m_text = toast.text;
    m_ok = toast.ok;
    m_showing = true;
    emit currentChanged();
    m_timer.start();
}
