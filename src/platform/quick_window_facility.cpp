#include "platform/quick_window_facility.h"

#include <QCloseEvent>

void QuickWindowFacility::attach(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

QCoro::Task<> QuickWindowFacility::ensureInitialized() {
    co_return;
}

QCoro::Task<> QuickWindowFacility::setPreventClose(bool prevent) {
    m_preventClose = prevent;
    co_return;
}

QCoro::Task<> QuickWindowFacility::close() {
    if (m_window)
        m_window->close();
    co_return;
}

QCoro::Task<> QuickWindowFacility::hide() {
    if (m_window)
        m_window->hide();
    co_return;
}

QCoro::Task<> QuickWindowFacility::show() {
    if (m_window) {
        if (m_window->windowStates() & Qt::WindowMinimized)
            m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
        m_window->show();
    }
    co_return;
}

QCoro::Task<> QuickWindowFacility::focus() {
    if (m_window) {
        m_window->raise();
        m_window->requestActivate();
    }
    co_return;
}

bool QuickWindowFacility::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowFacility::eventFilter(watched, event);
}
