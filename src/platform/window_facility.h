#pragma once

#include "platform/notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The main window as the application sees it: whether a close is intercepted, and the
// moves the shell makes on it. While prevent-close is on, the close button, Alt+F4 and the
// system menu's Close do not close the window but emit closeRequested().
class WindowFacility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the application")
public:
    using QObject::QObject;
    ~WindowFacility() override;

    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
    virtual bool preventClose() const = 0;
    // Closes the window and so ends the application, whether the window is shown or hidden.
    virtual QCoro::Task<> close() = 0;
    virtual QCoro::Task<> hide() = 0;
    // Minimises the window; it stays on the taskbar.
    virtual QCoro::Task<> minimize() = 0;
    // Shows the window as it was before it was hidden or minimised (maximised stays
    // maximised).
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    // True while the window is shown, not minimised, and active (it has the keyboard focus):
    // the user is looking at the application. A facility that cannot tell says true.
    virtual bool isForeground() const;

    // The desktop notifications shown on the window's behalf while it is in the background;
    // none until the application gives them.
    Notifier *notifier() const;
    void setNotifier(Notifier *notifier);

signals:
    void closeRequested();

private:
    QPointer<Notifier> _notifier;
};
