import QtQuick
import QtQuick.Layouts
import TavriChat

// The small upper-case section label, with an optional count badge and an optional control
// at its right end. Assistive technologies read it as a heading: the title as written (not
// upper-cased, which a screen reader may spell out) and the count.
Item {
    id: eyebrow
    property string title
    property var count: undefined
    default property alias trailing: trailingSlot.data
    readonly property bool hasCount: count !== undefined && count !== null

    Accessible.role: Accessible.Heading
    Accessible.name: hasCount ? title + ", " + String(count) : title

    implicitHeight: 26
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 12
        spacing: 7
        Text {
            objectName: "eyebrowTitle"
            text: Visuals.upper(eyebrow.title)
            color: Theme.grey
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 1.3
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "eyebrowBadge"
            visible: eyebrow.hasCount
            Layout.preferredHeight: 16
            Layout.preferredWidth: Math.max(16, badgeText.implicitWidth + 10)
            radius: 8
            color: Theme.accent
            Text {
                id: badgeText
                objectName: "eyebrowBadgeText"
                anchors.centerIn: parent
                text: eyebrow.hasCount ? String(eyebrow.count) : ""
                color: "white"
                font.pixelSize: 10
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
        }
        Item { Layout.fillWidth: true }
        Item {
            id: trailingSlot
            Layout.preferredWidth: childrenRect.width
            Layout.preferredHeight: childrenRect.height
        }
    }
}
