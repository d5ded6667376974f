import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The composer bar: a decorative plus tile, the text field and the send button. Enter and
// the button both send.
Item {
    id: composer
    required property HomeScreenState workspace
    readonly property string hint: workspace.conversation.dmUser !== "" ? workspace.conversation.dmUser + " kişisine yaz"
                                                           : "#" + workspace.conversation.activeChannelName + " kanalına yaz"

    objectName: "composer"
    visible: workspace.conversation.channel !== ""
    implicitHeight: visible ? 76 : 0

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 6
        anchors.bottomMargin: 18
        radius: 14
        color: "#1A1528"
        border.width: 1
        border.color: field.activeFocus ? "#3A2F66" : Theme.raised

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 9
            anchors.rightMargin: 8
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                radius: 9
                color: Theme.raised
                PlusIcon { anchors.centerIn: parent; size: 12; color: Theme.textDim }
            }
            TextField {
                id: field
                objectName: "composerField"
                Layout.fillWidth: true
                placeholderText: composer.hint
                placeholderTextColor: Theme.grey
                color: Theme.textPrimary
                font.pixelSize: 14
                background: null
                leftPadding: 0
                selectByMouse: true
                // The service takes messages of at most 4,000 characters: nothing more fits.
                maximumLength: 4000
                Accessible.name: composer.hint
                Component.onCompleted: text = composer.workspace.conversation.composerText
                onTextChanged: composer.workspace.conversation.composerText = text
                Keys.onReturnPressed: composer.workspace.conversation._send()
                Keys.onEnterPressed: composer.workspace.conversation._send()
            }
            HoverBox {
                objectName: "sendButton"
                Accessible.name: "Gönder"
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                radius: 10
                onTapped: composer.workspace.conversation._send()
                GradientTile {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    radius: 9
                    from: Theme.primary
                    to: Theme.accent
                    Text {
                        anchors.centerIn: parent
                        text: "\u2191"
                        color: "white"
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
    Connections {
        target: composer.workspace.conversation
        function onComposerFocusRequested() { field.forceActiveFocus() }
        function onComposerTextChanged() {
            if (field.text !== composer.workspace.conversation.composerText)
                field.text = composer.workspace.conversation.composerText
        }
    }
}
