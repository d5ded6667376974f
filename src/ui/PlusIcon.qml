import QtQuick
import TavriChat

// A plus sign drawn from two bars.
Item {
    property real size: 15
    property color color: Theme.textSecondary
    property real thickness: 2
    width: size
    height: size
    Rectangle { anchors.centerIn: parent; width: parent.size; height: parent.thickness; radius: height / 2; color: parent.color }
    Rectangle { anchors.centerIn: parent; width: parent.thickness; height: parent.size; radius: width / 2; color: parent.color }
}
