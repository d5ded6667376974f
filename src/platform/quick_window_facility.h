#pragma once

#include "platform/window_facility.h"

#include <QPointer>
#include <QWindow>

// WindowFacility on a real QWindow (the QML root's QQuickWindow). The flag can be set
// before the window exists; attach() applies it from the window's first frame.
class QuickWindowFacility final : public WindowFacility {
    Q_OBJECT
public:
    using WindowFacility::WindowFacility;

    void attach(QWindow *window);
    QWindow *window() const { return _window; }

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setPreventClose(bool prevent) override;
    bool preventClose() const override { return _preventClose; }
    QCoro::Task<> close() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> minimize() override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    bool isForeground() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> _window;
    bool _preventClose = false;
};
