pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

// Three dots in a row or a column ("more" and menu icons).
Grid {
    id: dots
    property bool vertical: false
    property color color: Theme.textSecondary
    property real dot: 3.5
    rows: vertical ? 3 : 1
    columns: vertical ? 1 : 3
    spacing: 2.5
    Repeater {
        model: 3
        Rectangle { width: dots.dot; height: dots.dot; radius: width / 2; color: dots.color }
    }
}
