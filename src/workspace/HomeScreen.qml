import QtQuick
import QtQuick.Controls.Basic
import TavriChat

// The workspace page. Its columns are filled in by the workspace views.
Rectangle {
    id: home
    color: Theme.pageBackground
    objectName: "homeScreen"
}
