import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The download of an accepted update. The user cannot close it; it closes when the download
// has ended.
DialogCard {
    id: dialog
    required property UpdateCheck update

    title: "Güncelleme indiriliyor"
    description: "İndirme bitince uygulama yeniden başlatılacak."
    width: 360
    closePolicy: Popup.NoAutoClose
    visible: update.downloading

    // Content rather than contentItem: an id inside a deferred contentItem is not allowed.
    ColumnLayout {
        width: parent.width
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: 16
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: dialog.description
            color: Theme.grey
            font.pointSize: Visuals.points(12.5)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        ProgressBar {
            id: bar
            objectName: "updateProgressBar"
            Accessible.name: dialog.title
            Layout.fillWidth: true
            Layout.topMargin: 18
            from: 0
            to: 1
            indeterminate: dialog.update.progress === undefined || dialog.update.progress === null
            value: indeterminate ? 0 : dialog.update.progress
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.raised
            }
            contentItem: Item {
                implicitHeight: 6
                clip: true
                // The share received.
                Rectangle {
                    visible: !bar.indeterminate
                    width: parent.width * bar.visualPosition
                    height: parent.height
                    radius: 3
                    color: Theme.accent
                }
                // A stripe running across while the size is unknown.
                Rectangle {
                    visible: bar.indeterminate
                    width: parent.width * 0.3
                    height: parent.height
                    radius: 3
                    color: Theme.accent
                    NumberAnimation on x {
                        running: bar.indeterminate && bar.visible
                        loops: Animation.Infinite
                        from: -bar.width * 0.3
                        to: bar.width
                        duration: 1200
                    }
                }
            }
        }
        Text {
            objectName: "updateProgressText"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: dialog.update.progressText
            color: Theme.textSecondary
            font.pixelSize: 12
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
