import QtQuick
import TavriChat

// The composer under the messages of an open conversation. Its bar is made when the first
// conversation opens, so Qt Quick Controls, which the bar's text field needs, loads then rather
// than with the workspace.
Item {
    id: composer
    required property HomeScreenState workspace
    readonly property string hint: workspace.conversation.dmUser !== "" ? workspace.conversation.dmUser + " kişisine yaz"
                                                           : "#" + workspace.conversation.activeChannelName + " kanalına yaz"

    objectName: "composer"
    visible: workspace.conversation.channel !== ""
    implicitHeight: visible ? 76 : 0

    onVisibleChanged: if (visible) composer._make()
    Component.onCompleted: if (visible) composer._make()

    function _make() {
        if (!bar.item)
            bar.setSource("ComposerBar.qml", { composer: composer })
    }

    Loader {
        id: bar
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 6
        anchors.bottomMargin: 18
    }
    Connections {
        target: composer.workspace.conversation
        function onComposerFocusRequested() {
            composer._make()
            const made = bar.item as ComposerBar
            if (made)
                made.focusField()
        }
    }
}
