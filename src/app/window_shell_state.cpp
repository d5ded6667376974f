#include "app/window_shell_state.h"

#include <QCoroFuture>
#include <QFuture>

using namespace Qt::Literals::StringLiterals;

namespace {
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
    m_storage = storage;
    emit dependenciesChanged();
}

void WindowShellState::setWindow(WindowFacility *window) {
    if (m_window == window)
        return;
    disconnect(m_closeConnection);
    m_window = window;
    if (m_window)
        m_closeConnection = connect(m_window, &WindowFacility::closeRequested, this,
                                    &WindowShellState::onCloseRequested);
    emit dependenciesChanged();
}

void WindowShellState::setTray(TrayFacility *tray) {
    if (m_tray == tray)
        return;
    for (const auto &connection : std::as_const(m_trayConnections))
        disconnect(connection);
    m_trayConnections.clear();
    m_tray = tray;
    if (m_tray) {
        m_trayConnections << connect(m_tray, &TrayFacility::iconPressed, this,
                                     &WindowShellState::onIconPressed);
        m_trayConnections << connect(m_tray, &TrayFacility::menuItemClicked, this,
                                     &WindowShellState::onMenuItemClicked);
    }
    emit dependenciesChanged();
}

void WindowShellState::setNavigator(Navigator *navigator) {
    m_navigator = navigator;
    emit dependenciesChanged();
}

void WindowShellState::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void WindowShellState::setDontAskAgain(bool value) {
    if (m_dontAskAgain == value)
        return;
    m_dontAskAgain = value;
    emit dontAskAgainChanged();
}

void WindowShellState::toggleDontAskAgain() {
    setDontAskAgain(!m_dontAskAgain);
}

void WindowShellState::answerCloseDialog(const QString &answer) {
    finishDialog(answer == hideAnswer || answer == closeAnswer ? answer : QString());
}

void WindowShellState::finishDialog(const QString &answer) {
    if (!m_answer)
        return;
    QPromise<QString> promise = std::move(*m_answer);
    m_answer.reset();
    promise.addResult(answer);
    promise.finish();
    emit closeDialogOpenChanged();
}

QList<TrayMenuItem> WindowShellState::trayMenu() {
    return {
        {u"show"_s, u"Tavri Chat'i aç"_s},
        {QString(), QString(), true, true},
        {u"quit"_s, u"Uygulamayı Kapat"_s},
    };
}

void WindowShellState::onCloseRequested() {
    if (m_active)
        handleCloseRequest();
}

void WindowShellState::onIconPressed(Qt::MouseButton button) {
    if (!m_active)
        return;
    if (button == Qt::LeftButton)
        _restoreWindow();
    else if (button == Qt::RightButton && m_tray)
        m_tray->popUpContextMenu();
}

void WindowShellState::onMenuItemClicked(const QString &key) {
    if (!m_active)
        return;
    if (key == u"show"_s)
        _restoreWindow();
    else if (key == u"quit"_s)
        _quitApp();
}

QCoro::Task<> WindowShellState::handleCloseRequest() {
    // One request at a time: a second click while the dialog is open asks nothing more.
    if (m_handlingClose || !m_storage)
        co_return;
    m_handlingClose = true;
    QPointer<WindowShellState> self(this);
    struct Done {
        QPointer<WindowShellState> state;
        ~Done() {
            if (state)
                state->m_handlingClose = false;
        }
    } done{self};

    QPointer<SecureStorage> storage = m_storage;
    const QString behaviorName = QString::fromLatin1(behaviorKey);
    const QString askedName = QString::fromLatin1(askedKey);
    const std::optional<QString> behavior = co_await storage->read(behaviorName);
    if (!self || !storage)
        co_return;
    const std::optional<QString> asked = co_await storage->read(askedName);
    if (!self || !storage)
        co_return;

    if (asked == u"true"_s && behavior) {
        if (*behavior == hideAnswer)
            co_await _hideToTray();
        else
            co_await _quitApp();
        co_return;
    }

    if (!m_navigator || !m_navigator->currentItem()) {
        co_await _quitApp();
        co_return;
    }
    const QString answer = co_await askCloseBehavior();
    if (!self || answer.isEmpty())
        co_return;

    if (m_dontAskAgain && storage) {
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
    setDontAskAgain(true);
    m_answer.emplace();
    m_answer->start();
    const QFuture<QString> answer = m_answer->future();
    emit closeDialogOpenChanged();
    const QString result = co_await answer;
    co_return result;
}

QCoro::Task<> WindowShellState::_hideToTray() {
    // Without a notification area there would be no way back to a hidden window.
    if (!m_tray || !m_tray->isAvailable()) {
        co_await _quitApp();
        co_return;
    }
    QPointer<WindowShellState> self(this);
    co_await _ensureTray();
    if (!self || !m_window)
        co_return;
    co_await m_window->hide();
}

QCoro::Task<> WindowShellState::_ensureTray() {
    if (m_trayReady || !m_tray)
        co_return;
    QPointer<WindowShellState> self(this);
    QPointer<TrayFacility> tray = m_tray;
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
        m_trayReady = true;
        emit trayReadyChanged();
    }
}

QCoro::Task<> WindowShellState::_restoreWindow() {
    QPointer<WindowShellState> self(this);
    QPointer<WindowFacility> window = m_window;
    if (!window)
        co_return;
    co_await window->show();
    if (!self || !window)
        co_return;
    co_await window->focus();
}

QCoro::Task<> WindowShellState::_quitApp() {
    QPointer<WindowShellState> self(this);
    QPointer<WindowFacility> window = m_window;
    if (!window)
        co_return;
    co_await window->setPreventClose(false);
    if (!self || !window)
        co_return;
    co_await window->close();
}
