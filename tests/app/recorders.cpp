#include "recorders.h"

#include <QCoroTimer>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {
// Even a zero timer resumes through the event loop, so no operation finishes inside its call.
QCoro::Task<> laterTurn() {
    co_await QCoro::sleepFor(0ms);
}
} // namespace

RecordingWindowFacility::RecordingWindowFacility(QStringList &log, QObject *parent)
    : WindowFacility(parent), m_log(log) {
}

QCoro::Task<> RecordingWindowFacility::ensureInitialized() {
    co_await laterTurn();
}

QCoro::Task<> RecordingWindowFacility::setPreventClose(bool prevent) {
    m_log << (prevent ? u"window:setPreventClose true"_s : u"window:setPreventClose false"_s);
    co_await laterTurn();
    m_preventClose = prevent;
}

QCoro::Task<> RecordingWindowFacility::close() {
    m_log << u"window:close"_s;
    co_await laterTurn();
    // Read after the turn, so a change of the flag completed meanwhile counts. A refused close
    // leaves "window:close" without "window:closed".
    if (m_preventClose) {
        emit closeRequested();
        co_return;
    }
    visible = false;
    closed = true;
    m_log << u"window:closed"_s;
}

QCoro::Task<> RecordingWindowFacility::hide() {
    m_log << u"window:hide"_s;
    co_await laterTurn();
    visible = false;
}

QCoro::Task<> RecordingWindowFacility::minimize() {
    m_log << u"window:minimize"_s;
    co_await laterTurn();
    minimized = true;
}

QCoro::Task<> RecordingWindowFacility::show() {
    m_log << u"window:show"_s;
    co_await laterTurn();
    visible = true;
    minimized = false;
}

QCoro::Task<> RecordingWindowFacility::focus() {
    m_log << u"window:focus"_s;
    co_await laterTurn();
}

RecordingTrayFacility::RecordingTrayFacility(QStringList &log, QObject *parent)
    : TrayFacility(parent), m_log(log) {
}

QCoro::Task<bool> RecordingTrayFacility::step(QString name, QString argument) {
    m_log << (argument.isEmpty() ? u"tray:"_s + name : u"tray:"_s + name + u' ' + argument);
    co_await laterTurn();
    // removeOne is true when it found the name: listed once, a step fails once, then succeeds.
    co_return !failOnce.removeOne(name);
}

QCoro::Task<bool> RecordingTrayFacility::setIcon(QString assetPath) {
    const QString name = u"setIcon"_s;
    const bool ok = co_await step(name, assetPath);
    co_return ok;
}

QCoro::Task<bool> RecordingTrayFacility::setToolTip(QString text) {
    const QString name = u"setToolTip"_s;
    const bool ok = co_await step(name, text);
    co_return ok;
}

QCoro::Task<bool> RecordingTrayFacility::setContextMenu(QList<TrayMenuItem> items) {
    const QString name = u"setContextMenu"_s;
    const QString none;
    const bool ok = co_await step(name, none);
    // A failed step leaves the earlier menu in place.
    if (ok)
        menu = items;
    co_return ok;
}

QCoro::Task<> RecordingTrayFacility::popUpContextMenu() {
    m_log << u"tray:popUpContextMenu"_s;
    co_await laterTurn();
}
