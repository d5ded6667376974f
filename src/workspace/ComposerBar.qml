import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The composer's bar: a decorative plus tile, the text field and the send button. Enter and
// the button both send; the field keeps the conversation's draft.
Rectangle {
    id: bar
    required property Composer composer
    function focusField() { field.forceActiveFocus() }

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
            placeholderText: bar.composer.hint
            placeholderTextColor: Theme.grey
            color: Theme.textPrimary
            font.pixelSize: 14
            background: null
            leftPadding: 0
            selectByMouse: true
            // The service takes messages of at most 4,000 characters: nothing more fits.
            maximumLength: 4000
            Accessible.name: bar.composer.hint
            Component.onCompleted: text = bar.composer.workspace.conversation.composerText
            onTextChanged: bar.composer.workspace.conversation.composerText = text
            Keys.onReturnPressed: bar.composer.workspace.conversation._send()
            Keys.onEnterPressed: bar.composer.workspace.conversation._send()
        }
        HoverBox {
            objectName: "sendButton"
            Accessible.name: "Gönder"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 10
            onTapped: bar.composer.workspace.conversation._send()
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
                    Accessible.ignored: true // an icon; the button is named
                }
            }
        }
    }

    Connections {
        target: bar.composer.workspace.conversation
        function onComposerTextChanged() {
            if (field.text !== bar.composer.workspace.conversation.composerText)
                field.text = bar.composer.workspace.conversation.composerText
        }
    }
}
