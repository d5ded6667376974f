pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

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
            onVolumePopupRequested: (button, username) => panel._volumePopup().openFor(button, username)
        }
    }

    RevealFocus { flickable: list }

    // The volume pop-up is made when first asked for, so Qt Quick Controls loads then rather
    // than with the workspace.
    property var _popup: null
    function _volumePopup(): var {
        if (!panel._popup) {
            const component = Qt.createComponent("VolumePopup.qml")
            panel._popup = component.createObject(panel, { voice: panel.workspace.voice })
            if (!panel._popup)
                console.warn(component.errorString())
        }
        return panel._popup
    }
}
