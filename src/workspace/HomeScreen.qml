import QtQuick
import QtQuick.Layouts
import TavriChat

// The workspace page: server rail, sidebar, conversation column and member panel, left to
// right. It makes the workspace state and starts it once it is on screen.
Rectangle {
    id: home
    objectName: "homeScreen"
    color: Theme.pageBackground

    // Given by the application.
    required property SecureStorage storage
    required property url serviceUrl
    required property UserSettings settings
    required property PushToTalk pushToTalk
    required property string stunServer
    required property string version
    required property WindowFacility window
    required property ProcessLauncher launcher
    readonly property HomeScreenState workspace: homeState
    // The gear of the user bar: the application opens the settings page over this one.
    signal settingsRequested()
    // The service no longer takes the session: the application shows the login page.
    signal sessionEnded()

    HomeScreenState {
        id: homeState
        objectName: "homeState"
        storage: home.storage
        serviceUrl: home.serviceUrl
        settings: home.settings
        pushToTalk: home.pushToTalk
        stunServer: home.stunServer
        version: home.version
        window: home.window
        launcher: home.launcher
        onSessionEnded: home.sessionEnded()
    }
    Component.onCompleted: homeState.start()

    ConnectionBanner {
        id: banner
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: implicitHeight
        shown: homeState.connection.lost
    }

    RowLayout {
        anchors { left: parent.left; right: parent.right; top: banner.bottom; bottom: parent.bottom }
        spacing: 0

        ServerRail {
            Layout.fillHeight: true
            workspace: homeState
        }
        Rail {
            Layout.fillHeight: true
            workspace: homeState
            onSettingsRequested: home.settingsRequested()
        }
        Center {
            objectName: "conversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            workspace: homeState
        }
        RightPanel {
            Layout.preferredWidth: 214
            Layout.fillHeight: true
            workspace: homeState
        }
    }

    WorkspaceDialogs { workspace: homeState }
    ToastOverlay { toasts: homeState.toasts }
}
