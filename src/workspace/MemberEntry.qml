pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

// One row of the member panel, by its kind: a section title, a member, "Kimse yok" or the
// gap between sections. Only a member row makes the member's avatar and buttons.
Item {
    id: entry
    required property string kind
    required property string key
    required property string text
    required property string username
    required property bool online
    required property string sub
    required property bool volumeControl
    required property real volume
    signal volumePopupRequested(Item button, string username)

    height: kind === "member" ? 44 : kind === "gap" ? 14 : title.implicitHeight

    Text {
        id: title
        objectName: entry.kind === "label" ? "panelLabel" : entry.kind === "empty" ? "panelEmpty" : ""
        visible: entry.kind === "label" || entry.kind === "empty"
        leftPadding: 16
        topPadding: entry.kind === "label" ? 8 : 2
        bottomPadding: 6
        text: entry.kind === "label" ? Visuals.upper(entry.text) : entry.text
        color: Theme.grey
        font.pixelSize: entry.kind === "label" ? 10 : 12
        font.weight: entry.kind === "label" ? Font.Bold : Font.Normal
        font.letterSpacing: entry.kind === "label" ? 1.2 : 0
        textFormat: Text.PlainText
        // A section title is read as a heading, as written rather than upper-cased.
        Accessible.role: entry.kind === "label" ? Accessible.Heading : Accessible.StaticText
        Accessible.name: entry.text
    }
    Repeater {
        model: entry.kind === "member" ? 1 : 0
        delegate: PanelRow {
            objectName: "memberRow:" + entry.key
            width: entry.width
            username: entry.username
            online: entry.online
            sub: entry.sub
            volumeControl: entry.volumeControl
            volume: entry.volume
            onVolumePopupRequested: (button, username) => entry.volumePopupRequested(button, username)
        }
    }
}
