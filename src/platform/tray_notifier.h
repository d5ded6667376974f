#pragma once

#include "platform/notifier.h"
#include "platform/tray_facility.h"

#include <QCoroTask>
#include <QPointer>

// Notifier on the tray icon's message (a balloon, or a toast on newer Windows), where the
// desktop has no notification service of its own. One message is on screen at a time: a new
// one takes the place of the one before. A message needs the icon in the notification area,
// so the first message puts the icon there (with its tool tip) when no hide has yet; it stays,
// as it would after a hide.
class TrayNotifier final : public Notifier {
    Q_OBJECT
public:
    // `iconAssetPath`: the tray icon, an asset path as TrayFacility::setIcon takes it.
    explicit TrayNotifier(QString iconAssetPath, QObject *parent = nullptr);
    ~TrayNotifier() override;

    void notify(const QString &title, const QString &body, const QString &cookie) override;
    void close(const QString &cookie) override;
    void useTray(TrayFacility *tray) override;

private:
    QCoro::Task<> show(QString title, QString body, QString cookie);
    void onMessageClicked();

    QString _iconAssetPath;
    QPointer<TrayFacility> _tray;
    QMetaObject::Connection _clicks;
    QString _shown; // the cookie of the message on screen; empty for none
};
