import QtQuick

// Wraps every page the navigator shows. It shows its page unchanged; the close handling of
// the main window hangs here.
Item {
    id: shell
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
