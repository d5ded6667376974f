pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The administrator's whitelist page, pushed over the settings page; its back arrow returns
// there. Nothing is fetched until the administrator asks.
Rectangle {
    id: page
    objectName: "adminPanelScreen"
    color: Theme.pageBackground

    // Given by the application.
    required property url serviceUrl
    signal back()

    AdminPanelScreenState {
        id: admin
        objectName: "adminState"
        serviceUrl: page.serviceUrl
    }

    // Title bar.
    Rectangle {
        id: titleBar
        width: parent.width
        height: 56
        color: Theme.sidebar
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.surface }
        HoverBox {
            objectName: "adminBack"
            Accessible.name: "Geri"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 10
            onTapped: page.back()
            Text {
                anchors.centerIn: parent
                text: "\u2190"
                color: Theme.textPrimary
                font.pixelSize: 20
                textFormat: Text.PlainText
                Accessible.ignored: true // an icon; the button is named
            }
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 60
            anchors.verticalCenter: parent.verticalCenter
            text: "Whitelist yönetimi"
            color: Theme.textPrimary
            font.pixelSize: 17
            font.weight: Font.Bold
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    ColumnLayout {
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        width: Math.min(620, parent.width - 48)
        spacing: 12

        RowLayout {
            spacing: 10
            AdminInput {
                objectName: "adminKeyField"
                hint: "Yönetici anahtarı"
                hidden: true
                text: admin.key
                onTextChanged: admin.key = text
                onAccepted: admin.load()
            }
            DialogButton {
                objectName: "adminFetch"
                text: "Listeyi getir"
                fill: Theme.accent
                enabled: !admin.loading
                opacity: enabled ? 1 : 0.5
                Layout.preferredHeight: 44
                onClicked: admin.load()
            }
        }
        RowLayout {
            spacing: 10
            AdminInput {
                objectName: "adminNameField"
                hint: "Yeni kullanıcı adı"
                text: admin.name
                onTextChanged: admin.name = text
                onAccepted: admin.add()
            }
            DialogButton {
                objectName: "adminAdd"
                text: "Ekle"
                fill: Theme.green
                Layout.preferredHeight: 44
                onClicked: admin.add()
            }
        }
        Text {
            objectName: "adminMessage"
            visible: admin.message !== ""
            Layout.fillWidth: true
            text: admin.message
            color: Theme.grey
            font.pixelSize: 13
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            // A screen reader speaks each message as it comes.
            Notice {
                anchors.fill: parent
                text: admin.message
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                objectName: "adminEmpty"
                visible: admin.whitelist.length === 0
                anchors.centerIn: parent
                text: "Liste boş ya da henüz getirilmedi"
                color: Theme.grey
                font.pixelSize: 13
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ListView {
                id: whitelistView
                objectName: "whitelist"
                Accessible.role: Accessible.List
                Accessible.name: "Whitelist"
                anchors.fill: parent
                visible: admin.whitelist.length > 0
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: admin.whitelist
                delegate: WhitelistRow {
                    required property var modelData
                    width: ListView.view.width
                    entry: modelData
                    onDeleteTapped: admin.remove(modelData.username)
                }
            }
            RevealFocus { flickable: whitelistView }
        }
    }
}
