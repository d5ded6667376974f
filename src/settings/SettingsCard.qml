import QtQuick
import QtQuick.Layouts
import TavriChat

// A full-width rounded card holding one section's rows, top to bottom.
Rectangle {
    id: card
    default property alias content: column.data
    property real padding: 16
    property real spacing: 12
    readonly property color fill: Theme.sidebar

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 14
    color: fill
    border.width: 1
    border.color: Theme.border

    ColumnLayout {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: card.spacing
    }
}
