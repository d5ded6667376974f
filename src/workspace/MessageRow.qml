import QtQuick
import TavriChat

// One message: the first of a run shows the author's tile, name and time; a grouped row
// shows only its body, and its time while the pointer is over it. A message of the user's
// that waits for the connection says so under its text. Assistive technologies
// read author, time and text, whatever the row shows; the current row of the focused list
// holds the focus and shows the ring.
Item {
    id: row
    required property int index
    required property string username
    required property string message
    required property string time
    required property bool grouped
    required property bool pending
    readonly property string pendingText: "Bağlantı bekleniyor, gönderilecek"
    readonly property bool hover: hoverHandler.hovered
    readonly property var colors: Visuals.avatarColors(username)

    width: ListView.view ? ListView.view.width : 600
    height: (grouped ? 1 : 12) + card.height
    focus: ListView.isCurrentItem
    Accessible.role: Accessible.ListItem
    Accessible.name: username + ", " + (pending ? pendingText : time) + ", " + message
    Accessible.selected: ListView.isCurrentItem

    HoverHandler { id: hoverHandler }

    Rectangle {
        id: card
        objectName: "messageCard"
        y: row.grouped ? 1 : 12
        width: parent.width
        height: Math.max(content.height, row.grouped ? 20 : 38) + 6
        radius: 10
        color: row.hover ? Qt.rgba(1, 1, 1, 0.022) : "transparent"
        Behavior on color { ColorAnimation { duration: 100 } }

        FocusRing { z: 1; shown: row.activeFocus; outset: -1; baseRadius: 10 }

        GradientTile {
            objectName: "authorTile"
            visible: !row.grouped
            x: 10
            y: 3
            width: 38
            height: 38
            radius: 13
            from: row.colors[0]
            to: row.colors[1]
            Text {
                anchors.centerIn: parent
                text: Visuals.initial(row.username)
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
        }
        Text {
            objectName: "hoverTime"
            visible: row.grouped && row.hover
            x: 10
            y: 3
            width: 38
            height: 20
            text: row.time
            color: Theme.grey
            font.pixelSize: 10
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
        Column {
            id: content
            x: 10 + 38 + 13
            y: 3
            width: parent.width - x - 12
            Row {
                visible: !row.grouped
                spacing: 9
                Text {
                    id: author
                    objectName: "messageAuthor"
                    text: row.username
                    color: Theme.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "messageTime"
                    anchors.baseline: author.baseline
                    text: row.time
                    color: Theme.grey
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "messageBody"
                width: parent.width
                text: row.message
                color: "#D9D5EA"
                opacity: row.pending ? 0.6 : 1
                font.pixelSize: 14
                // 1.5 times the font size from one line to the next.
                lineHeightMode: Text.FixedHeight
                lineHeight: 21
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                objectName: "messagePending"
                visible: row.pending
                text: row.pendingText
                color: Theme.textDim
                font.pixelSize: 11
                font.italic: true
                textFormat: Text.PlainText
            }
        }
    }
}
