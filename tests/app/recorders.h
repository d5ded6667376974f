#pragma once

#include "platform/tray_facility.h"
#include "platform/window_facility.h"

#include <QStringList>

// Window and tray facilities that write what is asked of them into one shared log, in call
// order ("window:hide", "tray:setToolTip Tavri Chat"). Each operation completes on a later
// turn of the event loop, as the real ones may.

// Behaves as a real window where it matters: close() while prevent-close is on only raises
// a close request; otherwise the window closes ("window:closed").
class RecordingWindowFacility final : public WindowFacility {
    Q_OBJECT
public:
    explicit RecordingWindowFacility(QStringList &log, QObject *parent = nullptr);

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setPreventClose(bool prevent) override;
    bool preventClose() const override { return m_preventClose; }
    QCoro::Task<> close() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> minimize() override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;

    bool visible = true;
    bool minimized = false;
    bool closed = false;

private:
    QStringList &m_log;
    bool m_preventClose = false;
};

class RecordingTrayFacility final : public TrayFacility {
    Q_OBJECT
public:
    explicit RecordingTrayFacility(QStringList &log, QObject *parent = nullptr);

    bool isAvailable() const override { return available; }
    QCoro::Task<bool> setIcon(QString assetPath) override;
    QCoro::Task<bool> setToolTip(QString text) override;
    QCoro::Task<bool> setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;

    bool available = true;
    // Set-up steps ("setIcon", "setToolTip", "setContextMenu") that fail once each.
    QStringList failOnce;
    QList<TrayMenuItem> menu;

private:
    QCoro::Task<bool> step(QString name, QString argument);

    QStringList &m_log;
};
