import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import TavriChat

// The question asked at the first close of the main window: quit, or go on in the
// background. A click beside it does not close it; Escape closes it without an answer.
Popup {
    id: dialog
    objectName: "closeDialog"
    required property WindowShellState shellState

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 400
    padding: 24
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    onClosed: shellState.answerCloseDialog("")
    readonly property string message: "Uygulamayı tamamen kapatabilir ya da arka planda çalışmaya devam etmesini sağlayabilirsin. Arka plandayken sesli sohbetin ve mesajların kesilmez."
    readonly property PopupAccessible accessible: PopupAccessible {
        popup: dialog
        name: "Tavri Chat kapatılsın mı?"
        description: dialog.message
    }

    T.Overlay.modal: Rectangle { color: "#8A000000" }

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.color: Theme.raised
        border.width: 1
    }

    // Built at once rather than deferred: the marks and buttons inside are reached by id.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0

        Text {
            objectName: "closeDialogTitle"
            Layout.fillWidth: true
            text: "Tavri Chat kapatılsın mı?"
            color: "white"
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "closeDialogMessage"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: dialog.message
            color: Theme.textMuted
            font.pointSize: Visuals.points(12.5)
            lineHeightMode: Text.FixedHeight
            lineHeight: 12.5 * 1.45
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        HoverBox {
            id: markRow
            objectName: "dontAskAgainRow"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.leftMargin: -8
            Layout.rightMargin: -8
            implicitHeight: 36
            radius: 8
            onTapped: dialog.shellState.toggleDontAskAgain()
            Accessible.role: Accessible.CheckBox
            Accessible.name: "Bir daha sorma"
            Accessible.checkable: true
            Accessible.checked: dialog.shellState.dontAskAgain
            Accessible.onToggleAction: dialog.shellState.toggleDontAskAgain()

            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                spacing: 10

                Rectangle {
                    id: checkBox
                    objectName: "dontAskAgainBox"
                    readonly property bool marked: dialog.shellState.dontAskAgain
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 3
                    color: marked ? Theme.primary : "transparent"
                    border.width: marked ? 0 : 2
                    border.color: Theme.textMuted

                    // The tick, drawn as two strokes.
                    Canvas {
                        anchors.fill: parent
                        visible: checkBox.marked
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = Theme.primaryContent
                            ctx.lineWidth = 2
                            ctx.lineCap = "round"
                            ctx.lineJoin = "round"
                            ctx.beginPath()
                            ctx.moveTo(4.5, 9.5)
                            ctx.lineTo(7.5, 12.5)
                            ctx.lineTo(13.5, 5.5)
                            ctx.stroke()
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Bir daha sorma"
                    color: "white"
                    font.pixelSize: 13
                    textFormat: Text.PlainText
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 18
            spacing: 8

            Item { Layout.fillWidth: true }

            Button {
                id: quitButton
                objectName: "quitButton"
                text: "Kapat"
                implicitHeight: 40
                leftPadding: 14
                rightPadding: 14
                onClicked: dialog.shellState.answerCloseDialog("close")
                // Return and Enter press it as Space does.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 20
                    color: quitButton.pressed ? Qt.rgba(1, 0.42, 0.51, 0.16)
                                              : quitButton.hovered ? Qt.rgba(1, 0.42, 0.51, 0.08) : "transparent"
                    Behavior on color { ColorAnimation { duration: 120 } }
                    FocusRing { shown: quitButton.visualFocus; baseRadius: 20 }
                }
                contentItem: Text {
                    text: quitButton.text
                    color: Theme.red
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
            }
            Button {
                id: hideButton
                objectName: "hideButton"
                text: "Arka planda çalışsın"
                implicitHeight: 40
                leftPadding: 22
                rightPadding: 22
                onClicked: dialog.shellState.answerCloseDialog("hide")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 20
                    color: hideButton.pressed ? Qt.darker(Theme.accent, 1.1)
                                              : hideButton.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent
                    Behavior on color { ColorAnimation { duration: 120 } }
                    FocusRing { shown: hideButton.visualFocus; baseRadius: 20 }
                }
                contentItem: Text {
                    text: hideButton.text
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
