pragma ComponentBehavior: Bound
import QtQuick
import TavriChat
import "made.js" as Made

// The member panel: who is in the joined voice channel, the friends online, the friends
// offline. The rows come from the workspace's member list, which changes only the rows
// that changed.
Rectangle {
    id: panel
    required property HomeScreenState workspace

    objectName: "memberPanel"
    implicitWidth: 214
    color: Theme.sidebar

    Rectangle { width: 1; height: parent.height; color: Theme.surface }

    ListView {
        id: list
        objectName: "memberList"
        Accessible.role: Accessible.List
        Accessible.name: "Üyeler"
        anchors.fill: parent
        anchors.leftMargin: 1
        topMargin: 10
        bottomMargin: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: panel.workspace.members
        delegate: MemberEntry {
            width: ListView.view.width
            onVolumePopupRequested: (button, username) => panel._openVolumePopup(button, username)
        }
    }

    RevealFocus { flickable: list }

    // The volume pop-up is made when first asked for, so Qt Quick Controls loads then rather
    // than with the workspace.
    property var _popup: null
    function _openVolumePopup(button: Item, username: string) {
        if (!panel._popup)
            panel._popup = Made.make("VolumePopup.qml", panel, { voice: panel.workspace.voice })
        if (panel._popup)
            panel._popup.openFor(button, username)
    }
}
