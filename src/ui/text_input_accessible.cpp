// What assistive technologies read of a one-line text field. Qt Quick's own accessible for a
// text input hands out the field's clear text through its text interface whatever the echo
// mode, so a password or the administrator's key would be read out; and it is made before the
// field's echo mode is set, so it cannot be chosen by that mode. This one is made for every
// text input instead: it reads what the field shows (the mask characters of a masked field),
// marks a masked field as a password field, and names a field by its accessible name or else
// by its hint (Qt Quick drops the name it was given from a field it marks as a password).
// Installed as the application starts.
#include "ui/quick_item_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

namespace {

// QQuickTextInput's echo modes other than Normal (0) all mask the text.
bool masks(const QObject *field) {
    return field->property("echoMode").toInt() != 0;
}

class TextInputAccessible : public QuickItemAccessible,
                            public QAccessibleTextInterface,
                            public QAccessibleActionInterface {
public:
    explicit TextInputAccessible(QQuickItem *item) : QuickItemAccessible(item) {}

    QString shown() const { return item()->property("displayText").toString(); }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override {
        QAccessible::State state = QuickItemAccessible::state();
        const QQuickItem *field = item();
        state.focusable = field->isEnabled();
        state.focused = field->hasActiveFocus();
        state.passwordEdit = masks(field);
        state.readOnly = field->property("readOnly").toBool();
        state.editable = !state.readOnly;
        return state;
    }

    QString text(QAccessible::Text type) const override {
        switch (type) {
        case QAccessible::Name: {
            const QString name = QuickItemAccessible::text(type);
            return name.isEmpty() ? item()->property("placeholderText").toString() : name;
        }
        case QAccessible::Value:
            return shown();
        default:
            return QuickItemAccessible::text(type);
        }
    }
    void setText(QAccessible::Text type, const QString &text) override {
        if (type == QAccessible::Value)
            item()->setProperty("text", text);
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Text: what the field shows, with its cursor and selection (the same positions).
    void selection(int index, int *start, int *end) const override {
        const bool any = index == 0 && selectionCount() > 0;
        *start = any ? item()->property("selectionStart").toInt() : 0;
        *end = any ? item()->property("selectionEnd").toInt() : 0;
    }
    int selectionCount() const override {
        return item()->property("selectionStart") != item()->property("selectionEnd") ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setSelection(0, cursorPosition(), cursorPosition()); }
    void setSelection(int, int start, int end) override {
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override {
        item()->setProperty("cursorPosition", position);
    }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &action) override {
        if (action == setFocusAction())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Asked for each class of an object, most derived first, so it answers before Qt Quick's
// own factory, which answers for every item under the name "QQuickItem".
QAccessibleInterface *textInputFactory(const QString &, QObject *object) {
    return object && object->inherits("QQuickTextInput")
               ? new TextInputAccessible(static_cast<QQuickItem *>(object))
               : nullptr;
}

void installTextInputAccessible() {
    QAccessible::installFactory(textInputFactory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTextInputAccessible)
