/*
 * Decides what closing the window does: hide it, quit, or ask first. A close request leads to
 * handleCloseRequest, which reads the stored choice and otherwise opens the dialog and waits on a
 * promise that answerCloseDialog fulfils. Tray presses and menu clicks restore the window or quit,
 * and signals from the window and tray are ignored while the state is inactive. The work runs in
 * coroutines, so after a wait they check through a QPointer that this object still exists before
 * using it again.
 */
#include "app/window_shell_state.h"

#include <QCoroFuture>
#include <QFuture>

using namespace Qt::Literals::StringLiterals;

namespace {
// These two words are both the dialog's answers and the values stored under `behaviorKey`.
const QString hideAnswer = u"hide"_s;
const QString closeAnswer = u"close"_s;
} // namespace

WindowShellState::WindowShellState(QObject *parent) : QObject(parent) {
}

WindowShellState::~WindowShellState() {
    // A close request still waiting for the dialog ends quietly on a later turn.
    finishDialog(QString());
}

void WindowShellState::setStorage(SecureStorage *storage) {
    _storage = storage;
    emit dependenciesChanged();
}

void WindowShellState::setWindow(WindowFacility *window) {
    if (_window == window)
        return;
    // Without this, the previous window's close requests would still arrive here.
    disconnect(_closeConnection);
    _window = window;
    if (_window)
        _closeConnection = connect(_window, &WindowFacility::closeRequested, this,
                                   &WindowShellState::onCloseRequested);
    emit dependenciesChanged();
}

void WindowShellState::setTray(TrayFacility *tray) {
    if (_tray == tray)
        return;
    for (const auto &connection : std::as_const(_trayConnections))
        disconnect(connection);
    _trayConnections.clear();
    _tray = tray;
    if (_tray) {
        _trayConnections << connect(_tray, &TrayFacility::iconPressed, this,
                                    &WindowShellState::onIconPressed);
        _trayConnections << connect(_tray, &TrayFacility::menuItemClicked, this,
                                    &WindowShellState::onMenuItemClicked);
    }
    emit dependenciesChanged();
}

void WindowShellState::setNavigator(Navigator *navigator) {
    _navigator = navigator;
    emit dependenciesChanged();
}

void WindowShellState::setActive(bool active) {
    if (_active == active)
        return;
    _active = active;
    emit activeChanged();
}

void WindowShellState::setDontAskAgain(bool value) {
    if (_dontAskAgain == value)
        return;
    _dontAskAgain = value;
    emit dontAskAgainChanged();
}

void WindowShellState::toggleDontAskAgain() {
    setDontAskAgain(!_dontAskAgain);
}

void WindowShellState::answerCloseDialog(const QString &answer) {
    // Anything but the two known answers becomes an empty string, which handleCloseRequest takes
    // as a cancelled close.
    finishDialog(answer == hideAnswer || answer == closeAnswer ? answer : QString());
}

void WindowShellState::finishDialog(const QString &answer) {
    if (!_answer)
        return;
    // The promise is moved out and `_answer` cleared before the result is delivered, so the dialog
    // already counts as closed when the waiting coroutine resumes, and a second answer finds
    // nothing to finish.
    QPromise<QString> promise = std::move(*_answer);
    _answer.reset();
    promise.addResult(answer);
    promise.finish();
    emit closeDialogOpenChanged();
}

// The keys "show" and "quit" are the ones onMenuItemClicked compares against, so they must change
// together.
QList<TrayMenuItem> WindowShellState::trayMenu() {
    return {
        {u"show"_s, u"Tavri Chat'i aç"_s},
        {QString(), QString(), true, true},
        {u"quit"_s, u"Uygulamayı Kapat"_s},
    };
}

void WindowShellState::onCloseRequested() {
    // The returned task is dropped on purpose-free terms: a QCoro task starts at once and runs on
    // without its handle.
    if (_active)
        handleCloseRequest();
}

void WindowShellState::onIconPressed(Qt::MouseButton button) {
    if (!_active)
        return;
    if (button == Qt::LeftButton)
        _restoreWindow();
    else if (button == Qt::RightButton && _tray)
        _tray->popUpContextMenu();
}

void WindowShellState::onMenuItemClicked(const QString &key) {
    if (!_active)
        return;
    if (key == u"show"_s)
        _restoreWindow();
    else if (key == u"quit"_s)
        _quitApp();
}

QCoro::Task<> WindowShellState::handleCloseRequest() {
    // One request at a time: a second click while the dialog is open asks nothing more.
    if (_handlingClose || !_storage)
        co_return;
    _handlingClose = true;
    QPointer<WindowShellState> self(this);
    // Clears the flag on every way out of the coroutine, early returns included; a flag left set
    // would make later close requests do nothing. The QPointer covers the case where this object
    // is destroyed during a wait.
    struct Done {
        QPointer<WindowShellState> state;
        ~Done() {
            if (state)
                state->_handlingClose = false;
        }
    } done{self};

    QPointer<SecureStorage> storage = _storage;
    const QString behaviorName = QString::fromLatin1(behaviorKey);
    const QString askedName = QString::fromLatin1(askedKey);
    const std::optional<QString> behavior = co_await storage->read(behaviorName);
    if (!self || !storage)
        co_return;
    const std::optional<QString> asked = co_await storage->read(askedName);
    if (!self || !storage)
        co_return;

    // Both values are needed: "true" without a stored behaviour still asks. A stored behaviour
    // other than "hide" quits.
    if (asked == u"true"_s && behavior) {
        if (*behavior == hideAnswer)
            co_await _hideToTray();
        else
            co_await _quitApp();
        co_return;
    }

    // With no current page to show the dialog on, the request is carried out as a quit.
    if (!_navigator || !_navigator->currentItem()) {
        co_await _quitApp();
        co_return;
    }
    const QString answer = co_await askCloseBehavior();
    if (!self || answer.isEmpty())
        co_return;

    // If the storage has gone while the dialog was open, the answer is still carried out but not
    // remembered.
    if (_dontAskAgain && storage) {
        const QString yes = u"true"_s;
        const bool written = co_await storage->write(askedName, yes);
        if (!self)
            co_return;
        // Without the first key the second would not be read; the answer is still carried
        // out, and the next close asks again.
        if (written && storage) {
            co_await storage->write(behaviorName, answer);
            if (!self)
                co_return;
        }
    }
    if (answer == hideAnswer)
        co_await _hideToTray();
    else
        co_await _quitApp();
}

QCoro::Task<QString> WindowShellState::askCloseBehavior() {
    // The box starts out ticked each time the dialog opens, whatever was chosen before.
    setDontAskAgain(true);
    _answer.emplace();
    _answer->start();
    // The future is taken before the signal, because a listener that answers at once makes
    // finishDialog clear `_answer`.
    const QFuture<QString> answer = _answer->future();
    emit closeDialogOpenChanged();
    const QString result = co_await answer;
    co_return result;
}

QCoro::Task<> WindowShellState::_hideToTray() {
    // Without a notification area there would be no way back to a hidden window: the window
    // is minimised instead, and keeps running on the taskbar.
    if (!_tray || !_tray->isAvailable()) {
        if (_window)
            co_await _window->minimize();
        co_return;
    }
    QPointer<WindowShellState> self(this);
    co_await _ensureTray();
    if (!self || !_window)
        co_return;
    co_await _window->hide();
}

// Sets the icon, tooltip and menu in turn, each only if the step before succeeded. Once all three
// have worked, `_trayReady` makes later calls return at once.
QCoro::Task<> WindowShellState::_ensureTray() {
    if (_trayReady || !_tray)
        co_return;
    QPointer<WindowShellState> self(this);
    QPointer<TrayFacility> tray = _tray;
    const QString icon = QString::fromLatin1(trayIconPath);
    bool ok = co_await tray->setIcon(icon);
    if (!self || !tray)
        co_return;
    if (ok) {
        const QString toolTip = u"Tavri Chat"_s;
        ok = co_await tray->setToolTip(toolTip);
        if (!self || !tray)
            co_return;
    }
    if (ok) {
        const QList<TrayMenuItem> menu = trayMenu();
        ok = co_await tray->setContextMenu(menu);
        if (!self || !tray)
            co_return;
    }
    // A failed step leaves the tray not ready: the next hide sets it all up again.
    if (ok) {
        _trayReady = true;
        emit trayReadyChanged();
    }
}

QCoro::Task<> WindowShellState::_restoreWindow() {
    QPointer<WindowShellState> self(this);
    QPointer<WindowFacility> window = _window;
    if (!window)
        co_return;
    co_await window->show();
    if (!self || !window)
        co_return;
    // Focus waits until the window is shown, as a hidden window cannot take it.
    co_await window->focus();
}

QCoro::Task<> WindowShellState::_quitApp() {
    QPointer<WindowShellState> self(this);
    QPointer<WindowFacility> window = _window;
    if (!window)
        co_return;
    // Interception has to be lifted first; otherwise close() would come back as another close
    // request instead of closing the window.
    co_await window->setPreventClose(false);
    if (!self || !window)
        co_return;
    co_await window->close();
}
