/*
 * Shows notifications through the tray and maps a click back to the cookie of the last one shown.
 * notify() starts the show() coroutine and does not wait for it. show() records the cookie only
 * after the tray reports success, and clicks and close() work from that record.
 */
#include "platform/tray_notifier.h"

using namespace Qt::Literals::StringLiterals;

TrayNotifier::TrayNotifier(QString iconAssetPath, QObject *parent)
    : Notifier(parent), _iconAssetPath(std::move(iconAssetPath)) {
}

TrayNotifier::~TrayNotifier() = default;

void TrayNotifier::useTray(TrayFacility *tray) {
    if (_tray == tray)
        return;
    disconnect(_clicks);
    _tray = tray;
    // A cookie shown by the old tray must not be activated by a click reported by the new one.
    _shown.clear();
    if (_tray)
        _clicks =
            connect(_tray, &TrayFacility::messageClicked, this, &TrayNotifier::onMessageClicked);
}

void TrayNotifier::notify(const QString &title, const QString &body, const QString &cookie) {
    show(title, body, cookie);
}

void TrayNotifier::close(const QString &cookie) {
    // The message cannot be taken back; a click on it does nothing from now on.
    if (_shown == cookie)
        _shown.clear();
}

QCoro::Task<> TrayNotifier::show(QString title, QString body, QString cookie) {
    // This object and the tray can both be deleted during a co_await, so each is checked before it
    // is used again.
    QPointer<TrayNotifier> self(this);
    QPointer<TrayFacility> tray = _tray;
    if (!tray || !tray->isAvailable())
        co_return;
    bool shown = co_await tray->showMessage(title, body);
    if (!self || !tray)
        co_return;
    if (!shown) {
        const QString icon = _iconAssetPath;
        const bool iconSet = co_await tray->setIcon(icon);
        if (!self || !tray || !iconSet)
            co_return;
        const QString toolTip = u"Tavri Chat"_s;
        co_await tray->setToolTip(toolTip);
        if (!self || !tray)
            co_return;
        shown = co_await tray->showMessage(title, body);
        if (!self || !shown)
            co_return;
    }
    // Showing b over a emits closed(a); showing a again emits nothing.
    const QString replaced = std::exchange(_shown, cookie);
    if (!replaced.isEmpty() && replaced != cookie)
        emit closed(replaced);
}

void TrayNotifier::onMessageClicked() {
    if (!_shown.isEmpty())
        emit activated(_shown);
}
