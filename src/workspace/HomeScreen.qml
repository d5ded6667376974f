import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The workspace page: server rail, sidebar, conversation column and member panel, left to
// right. It makes the workspace state and starts it once it is on screen.
Rectangle {
    id: home
    objectName: "homeScreen"
    color: Theme.pageBackground

    readonly property HomeScreenState workspace: homeState

    HomeScreenState {
        id: homeState
        objectName: "homeState"
        storage: AppServices.storage
        serviceUrl: AppServices.serviceUrl
        settings: AppServices.settings
    }
    Component.onCompleted: homeState.start()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Server rail.
        Rectangle {
            objectName: "serverRail"
            Layout.preferredWidth: 72
            Layout.fillHeight: true
            color: "#0A0812"
            Column {
                anchors.top: parent.top
                anchors.topMargin: 12
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Repeater {
                    model: homeState.servers
                    delegate: Rectangle {
                        required property var modelData
                        width: 48; height: 48; radius: 16
                        color: Theme.accent
                        Text {
                            anchors.centerIn: parent
                            text: String(parent.modelData.name || "?").charAt(0)
                            color: "white"
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }

        // Sidebar: friends on the home view, a server's channels otherwise.
        Rectangle {
            objectName: "sidebar"
            Layout.preferredWidth: 260
            Layout.fillHeight: true
            color: "#120F1D"
            ListView {
                anchors.fill: parent
                anchors.margins: 12
                model: homeState.friends
                delegate: Text {
                    required property var modelData
                    text: modelData.username + (modelData.online ? " ●" : "")
                    color: modelData.online ? Theme.green : Theme.grey
                    textFormat: Text.PlainText
                }
            }
        }

        // Conversation column.
        Rectangle {
            objectName: "conversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.pageBackground
            ListView {
                id: messageList
                objectName: "messageList"
                anchors.fill: parent
                anchors.margins: 16
                clip: true
                model: homeState.messages
                delegate: Text {
                    required property string username
                    required property string message
                    width: ListView.view.width
                    text: username + ": " + message
                    color: "white"
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        // Member panel.
        Rectangle {
            objectName: "memberPanel"
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: "#120F1D"
        }
    }
}
