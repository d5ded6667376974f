import QtQuick
import TavriChat

Rectangle {
    id: screen
    objectName: "loginScreen"
    color: Theme.pageBackground

    // Given by the application, which also decides what follows a login.
    required property SecureStorage storage
    required property url serviceUrl
    // Shown after the service ended the last session: the error line says so.
    property bool sessionEnded: false
    signal loggedIn()

    LoginScreenState {
        id: loginState
        objectName: "loginState"
        storage: screen.storage
        serviceUrl: screen.serviceUrl
        onRegistered: message => snack.show(message)
        onLoggedIn: screen.loggedIn()
    }

    // A one-line field: its hint shows while it is empty, its border lights up while it has
    // the focus, and Return or Enter submits from the field that `submits`.
    component Field: TextInput {
        id: field
        property bool submits: false
        property string placeholderText
        width: parent.width
        height: 46
        color: "white"
        font.pixelSize: 14
        leftPadding: 14
        rightPadding: 14
        topPadding: 6
        bottomPadding: 6
        verticalAlignment: TextInput.AlignVCenter
        selectionColor: Theme.primary
        selectedTextColor: Theme.primaryContent
        selectByMouse: true
        activeFocusOnTab: true
        // Named by its hint, which is all a user sees of it.
        Accessible.name: placeholderText
        Rectangle {
            z: -1
            anchors.fill: parent
            radius: 10
            color: Theme.fieldFill
            border.width: 1
            border.color: field.activeFocus ? Theme.accent : Theme.border
            Behavior on border.color { ColorAnimation { duration: 120 } }
        }
        Text {
            x: field.leftPadding
            y: field.topPadding
            width: field.width - field.leftPadding - field.rightPadding
            height: field.height - field.topPadding - field.bottomPadding
            visible: field.length === 0 && field.preeditText === ""
            text: field.placeholderText
            color: Theme.textMuted
            font: field.font
            verticalAlignment: field.verticalAlignment
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Keys.onReturnPressed: event => { if (field.submits) loginState.submit(); else event.accepted = false }
        Keys.onEnterPressed: event => { if (field.submits) loginState.submit(); else event.accepted = false }
    }

    // The space a layout margin would leave above the next row.
    component Gap: Item { width: 1 }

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

        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
            spacing: 0

            Rectangle {
                x: Math.round((parent.width - width) / 2)
                width: 54; height: 54; radius: 14
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accentSoft }
                    GradientStop { position: 1; color: Theme.accent }
                }
                // The title's first letter: the title below says it.
                Text {
                    anchors.centerIn: parent
                    text: "Tavri Chat".charAt(0)
                    color: "white"
                    font.bold: true
                    font.pixelSize: 24
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
            }
            Gap { height: 16 }
            Text {
                x: Math.round((parent.width - width) / 2)
                width: Math.ceil(implicitWidth)
                text: "Tavri Chat"
                color: "white"
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Gap { height: 6 }
            Text {
                objectName: "subtitle"
                x: Math.round((parent.width - width) / 2)
                text: loginState.registerMode ? "Davetli olduğun hesabı oluştur" : "Tekrar hoş geldin"
                color: Theme.textMuted
                font.pixelSize: 14
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Gap { height: 28 }
            Field {
                id: userField
                objectName: "usernameField"
                placeholderText: "Kullanıcı adı"
                text: loginState.username
                onTextChanged: loginState.username = text
            }
            Gap { height: 12 }
            Field {
                id: passField
                objectName: "passwordField"
                placeholderText: "Şifre"
                echoMode: TextInput.Password
                passwordCharacter: "•"
                Accessible.passwordEdit: true
                submits: true
                text: loginState.password
                onTextChanged: loginState.password = text
            }

            // The error line; its height animates as it comes and goes. A screen reader speaks
            // each error as it comes.
            Item {
                id: errorLine
                objectName: "errorLine"
                width: parent.width
                height: loginState.error !== "" ? errorRow.implicitHeight + 12 : 0
                clip: true
                visible: height > 0
                Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

                Row {
                    id: errorRow
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    spacing: 8
                    Rectangle {
                        width: 16; height: 16; radius: 8
                        color: Theme.red
                        Text {
                            anchors.centerIn: parent
                            text: "!"
                            color: Theme.surface
                            font.bold: true
                            font.pixelSize: 12
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        objectName: "errorText"
                        width: errorRow.width - 16 - errorRow.spacing
                        text: loginState.error
                        color: Theme.red
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
                Notice {
                    objectName: "errorNotice"
                    anchors.fill: errorRow
                    text: loginState.error
                }
            }

            Gap { height: 20 }
            // The main button: a click, Return, Enter or Space submits; it lightens under the
            // pointer and shows the ring while the form is busy.
            Item {
                id: mainButton
                objectName: "mainButton"
                property string text: loginState.registerMode ? "Hesabı oluştur" : "Giriş yap"
                signal clicked()
                width: parent.width
                height: 46
                enabled: !loginState.busy
                activeFocusOnTab: true
                onClicked: loginState.submit()
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.focusable: true
                Accessible.onPressAction: mainButton.clicked()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                                || event.key === Qt.Key_Space)) {
                        event.accepted = true
                        mainButton.clicked()
                    }
                }
                HoverHandler { id: buttonHover }
                MouseArea {
                    anchors.fill: parent
                    onClicked: mainButton.clicked()
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: buttonHover.hovered && mainButton.enabled ? Qt.lighter(Theme.accent, 1.1) : Theme.accent
                    opacity: mainButton.enabled ? 1.0 : 0.4
                    FocusRing { shown: mainButton.activeFocus; baseRadius: 10 }
                }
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

            Gap { height: 16 }
            // A link: a tab stop after the button that Return, Enter and Space follow.
            Text {
                id: modeLink
                objectName: "modeLink"
                x: Math.round((parent.width - width) / 2)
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

    Component.onCompleted: {
        if (sessionEnded)
            loginState.showSessionEnded()
        userField.forceActiveFocus()
    }
}
