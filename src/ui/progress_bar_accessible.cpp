// What assistive technologies read of a progress bar (the update download's): its name and
// its value in its range. Qt Quick's own accessible for a progress bar has no value interface,
// so a screen reader could tell neither how far it is nor follow the value changes the control
// reports. This one is made for every progress bar instead; while the bar runs without a
// known share (indeterminate) its value is its lower end. Installed as the application starts.
#include "ui/quick_item_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

namespace {

class ProgressBarAccessible : public QuickItemAccessible, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(QQuickItem *item) : QuickItemAccessible(item) {}

    QAccessible::Role role() const override { return QAccessible::ProgressBar; }

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QVariant currentValue() const override {
        return item()->property("indeterminate").toBool() ? minimumValue()
                                                          : item()->property("value");
    }
    void setCurrentValue(const QVariant &) override {} // shown, not set by the user
    QVariant maximumValue() const override { return item()->property("to"); }
    QVariant minimumValue() const override { return item()->property("from"); }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Asked for each class of an object, most derived first, so it answers before Qt Quick's
// own factory, which answers for every item under the name "QQuickItem".
QAccessibleInterface *progressBarFactory(const QString &, QObject *object) {
    return object && object->inherits("QQuickProgressBar")
               ? new ProgressBarAccessible(static_cast<QQuickItem *>(object))
               : nullptr;
}

void installProgressBarAccessible() {
    QAccessible::installFactory(progressBarFactory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProgressBarAccessible)
