import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The new-message notification preference, with its switch at the right.
SettingsCard {
    id: card
    required property SettingsScreenState screen

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        CardHeading {
            title: "Yeni mesajda bildir"
            subtitle: "Uygulama arka plandayken masaüstü bildirimi gösterilir"
        }
        Switch {
            id: toggle
            objectName: "notificationsSwitch"
            Accessible.name: "Yeni mesajda bildir"
            checked: card.screen.notificationsEnabled
            onToggled: {
                card.screen.setNotifications(checked)
                checked = Qt.binding(() => card.screen.notificationsEnabled)
            }
            indicator: Rectangle {
                implicitWidth: 42
                implicitHeight: 24
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: 12
                color: toggle.checked ? Theme.accent : Theme.raised
                Behavior on color { ColorAnimation { duration: 120 } }
                FocusRing { shown: toggle.visualFocus; baseRadius: 12 }
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    y: 3
                    x: toggle.checked ? parent.width - width - 3 : 3
                    color: toggle.checked ? "white" : Theme.textSecondary
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
}
