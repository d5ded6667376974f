import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

Rectangle {
    id: screen
    objectName: "loginScreen"
    color: Theme.pageBackground

    // Given by the application, which also decides what follows a login.
    required property SecureStorage storage
    required property url serviceUrl
    signal loggedIn()

    LoginScreenState {
        id: loginState
        objectName: "loginState"
        storage: screen.storage
        serviceUrl: screen.serviceUrl
        onRegistered: message => snack.show(message)
        onLoggedIn: screen.loggedIn()
    }

    component Field: TextField {
        id: field
        property bool submits: false
        Layout.fillWidth: true
        Layout.preferredHeight: 46
        color: "white"
        font.pixelSize: 14
        leftPadding: 14
        rightPadding: 14
        placeholderTextColor: Theme.textMuted
        selectByMouse: true
        // Named by its hint, which is all a user sees of it.
        Accessible.name: placeholderText
        background: Rectangle {
            radius: 10
            color: Theme.fieldFill
            border.width: 1
            border.color: field.activeFocus ? Theme.accent : Theme.border
            Behavior on border.color { ColorAnimation { duration: 120 } }
        }
        Keys.onReturnPressed: event => { if (field.submits) loginState.submit(); else event.accepted = false }
        Keys.onEnterPressed: event => { if (field.submits) loginState.submit(); else event.accepted = false }
    }

    Rectangle {
        id: card
        objectName: "loginCard"
        width: 390
        height: column.implicitHeight + 2 * 32
        anchors.centerIn: parent
        radius: 18
        color: Theme.surface
        border.color: Theme.border
        border.width: 1
        clip: true

        // Starts from 0 as soon as the card exists.
        NumberAnimation on opacity {
            from: 0; to: 1; duration: 600; easing.type: Easing.OutCubic; running: true
        }

        ColumnLayout {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 54; height: 54; radius: 14
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accentSoft }
                    GradientStop { position: 1; color: Theme.accent }
                }
                Text {
                    anchors.centerIn: parent
                    text: "Tavri Chat".charAt(0)
                    color: "white"
                    font.bold: true
                    font.pixelSize: 24
                    textFormat: Text.PlainText
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: "Tavri Chat"
                color: "white"
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
            }
            Text {
                objectName: "subtitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                text: loginState.registerMode ? "Davetli olduğun hesabı oluştur" : "Tekrar hoş geldin"
                color: Theme.textMuted
                font.pixelSize: 14
                textFormat: Text.PlainText
            }
            Field {
                id: userField
                objectName: "usernameField"
                Layout.topMargin: 28
                placeholderText: "Kullanıcı adı"
                text: loginState.username
                onTextChanged: loginState.username = text
            }
            Field {
                id: passField
                objectName: "passwordField"
                Layout.topMargin: 12
                placeholderText: "Şifre"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                Accessible.passwordEdit: true
                submits: true
                text: loginState.password
                onTextChanged: loginState.password = text
            }

            // The error line; its height animates as it comes and goes.
            Item {
                id: errorLine
                objectName: "errorLine"
                Layout.fillWidth: true
                Layout.preferredHeight: loginState.error !== "" ? errorRow.implicitHeight + 12 : 0
                clip: true
                visible: Layout.preferredHeight > 0
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

                RowLayout {
                    id: errorRow
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    spacing: 8
                    Rectangle {
                        width: 16; height: 16; radius: 8
                        color: Theme.red
                        Layout.alignment: Qt.AlignTop
                        Text {
                            anchors.centerIn: parent
                            text: "!"
                            color: Theme.surface
                            font.bold: true
                            font.pixelSize: 12
                        }
                    }
                    Text {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        text: loginState.error
                        color: Theme.red
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }

            Button {
                id: mainButton
                objectName: "mainButton"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.preferredHeight: 46
                enabled: !loginState.busy
                text: loginState.registerMode ? "Hesabı oluştur" : "Giriş yap"
                onClicked: loginState.submit()
                // Return and Enter press it as Space does.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 10
                    color: mainButton.hovered && mainButton.enabled ? Qt.lighter(Theme.accent, 1.1) : Theme.accent
                    opacity: mainButton.enabled ? 1.0 : 0.4
                    FocusRing { shown: mainButton.visualFocus; baseRadius: 10 }
                }
                contentItem: Item {
                    Text {
                        anchors.centerIn: parent
                        visible: !loginState.busy
                        text: mainButton.text
                        color: "white"
                        font.pixelSize: 15
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    ProgressRing {
                        objectName: "progressRing"
                        anchors.centerIn: parent
                        visible: loginState.busy
                        running: loginState.busy
                        size: 20
                    }
                }
            }

            // A link: a tab stop after the button that Return, Enter and Space follow.
            Text {
                id: modeLink
                objectName: "modeLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: loginState.registerMode ? "Hesabın var mı? Giriş yap" : "Hesabın yok mu? Oluştur"
                color: linkArea.containsMouse ? "white" : Theme.primary
                font.pixelSize: 13
                textFormat: Text.PlainText
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: loginState.toggleMode()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                || event.key === Qt.Key_Space)) {
                        event.accepted = true
                        loginState.toggleMode()
                    }
                }
                FocusRing {
                    anchors.margins: -4
                    shown: modeLink.activeFocus
                    baseRadius: 4
                }
                MouseArea {
                    id: linkArea
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: loginState.toggleMode()
                }
            }
        }
    }

    Snack {
        id: snack
        objectName: "snack"
        background: Theme.green
    }

    Component.onCompleted: userField.forceActiveFocus()
}
