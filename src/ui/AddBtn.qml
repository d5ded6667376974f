import QtQuick
import TavriChat

// The small plus button at the right end of a section label.
HoverBox {
    radius: 7
    width: 22
    height: 22
    PlusIcon { anchors.centerIn: parent; size: 15; color: Theme.textDim }
}
