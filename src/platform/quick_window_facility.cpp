#include "platform/quick_window_facility.h"

#include <QCloseEvent>
#include <QCoreApplication>

void QuickWindowFacility::attach(QWindow *window) {
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

QCoro::Task<> QuickWindowFacility::ensureInitialized() {
    co_return;
}

QCoro::Task<> QuickWindowFacility::setPreventClose(bool prevent) {
    _preventClose = prevent;
    co_return;
}

QCoro::Task<> QuickWindowFacility::close() {
    if (!_window)
        co_return;
    const bool shown = _window->isVisible();
    _window->close();
    // Closing a hidden window is not the last window closing: the application has to be
    // told to end itself.
    if (!shown)
        QCoreApplication::exit(0);
}

QCoro::Task<> QuickWindowFacility::hide() {
    if (_window)
        _window->hide();
    co_return;
}

QCoro::Task<> QuickWindowFacility::minimize() {
    // Added to the state rather than replacing it, so a maximised window comes back maximised.
    if (_window)
        _window->setWindowStates(_window->windowStates() | Qt::WindowMinimized);
    co_return;
}

QCoro::Task<> QuickWindowFacility::show() {
    if (_window) {
        if (_window->windowStates() & Qt::WindowMinimized)
            _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
        // Not show(): that would also make a maximised window normal again on some platforms.
        _window->setVisible(true);
    }
    co_return;
}

QCoro::Task<> QuickWindowFacility::focus() {
    if (_window) {
        _window->raise();
        _window->requestActivate();
    }
    co_return;
}

bool QuickWindowFacility::isForeground() const {
    return _window && _window->isVisible() && !(_window->windowStates() & Qt::WindowMinimized) &&
           _window->isActive();
}

bool QuickWindowFacility::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowFacility::eventFilter(watched, event);
}
