pragma ComponentBehavior: Bound
import QtQuick
import TavriChat

// The main window. It and the login page use Qt Quick's own items only, so the first frame
// does not wait for the controls library; the pages after login load it.
Window {
    id: root
    title: "Tavri Chat"
    // 1280 by 800, or less where the screen's free area (minus the window frame) is smaller,
    // so the whole window, user bar included, is in view.
    width: Math.min(1280, Screen.desktopAvailableWidth - 16)
    height: Math.min(800, Screen.desktopAvailableHeight - 48)
    minimumWidth: Math.min(900, width)
    minimumHeight: Math.min(600, height)
    visible: false
    color: Theme.pageBackground

    palette {
        window: Theme.pageBackground
        windowText: Theme.backgroundContent
        base: Theme.surface
        alternateBase: Theme.background
        text: Theme.surfaceContent
        button: Theme.surface
        buttonText: Theme.surfaceContent
        highlight: Theme.primary
        highlightedText: Theme.primaryContent
        placeholderText: Theme.textMuted
        brightText: Theme.primaryContent
        toolTipBase: Theme.surface
        toolTipText: Theme.surfaceContent
    }

    readonly property Navigator navigator: AppServices.navigator

    // A pop-up that closes hands the focus to the window's root; the pages take it back, and
    // with it the control inside them that had it before the pop-up opened.
    onActiveFocusItemChanged: {
        if (activeFocusItem === contentItem)
            stack.forceActiveFocus()
    }

    // What each page is given by the application, besides the properties of its route.
    function dependencies(page) {
        switch (page) {
        case "LoginScreen":
            return { storage: AppServices.storage, serviceUrl: AppServices.serviceUrl }
        case "HomeScreen":
            return { storage: AppServices.storage, serviceUrl: AppServices.serviceUrl,
                     settings: AppServices.settings, pushToTalk: AppServices.pushToTalk,
                     stunServer: AppServices.stunServer, version: AppServices.version,
                     window: AppServices.window, launcher: AppServices.launcher }
        case "SettingsScreen":
            return { settings: AppServices.settings, storage: AppServices.storage,
                     pushToTalk: AppServices.pushToTalk }
        case "AdminPanelScreen":
            return { serviceUrl: AppServices.serviceUrl }
        }
        return {}
    }

    // The gear of the workspace's user bar: the settings page over the workspace, with the
    // user and the workspace's engine for the devices. The workspace saves every edit.
    function openSettings(home) {
        const workspace = home.workspace
        navigator.push("SettingsScreen", {
            isAdmin: workspace.isAdmin,
            username: workspace.username,
            engine: workspace.mediaEngine()
        })
    }

    // Every route is a page wrapped in exactly one shell; a route without a page gets an
    // empty box.
    Component {
        id: route
        WindowShell {
            id: routeShell
            property string page
            property var pageProperties: ({})
            Loader {
                id: pageLoader
                anchors.fill: parent
                focus: true
                Component.onCompleted: {
                    if (routeShell.page !== "")
                        setSource(Qt.resolvedUrl(routeShell.page + ".qml"),
                                  Object.assign(root.dependencies(routeShell.page), routeShell.pageProperties))
                }
                // A completed login replaces the login page by the workspace.
                Connections {
                    target: routeShell.page === "LoginScreen" ? pageLoader.item : null
                    ignoreUnknownSignals: true
                    function onLoggedIn() { root.navigator.replace("HomeScreen") }
                }
                Connections {
                    target: routeShell.page === "HomeScreen" ? pageLoader.item : null
                    ignoreUnknownSignals: true
                    function onSettingsRequested() { root.openSettings(pageLoader.item) }
                    function onSessionEnded() { root.navigator.clearAndPush("LoginScreen", { sessionEnded: true }) }
                }
                // A page's back arrow returns to the page under it.
                Connections {
                    target: routeShell.page === "AdminPanelScreen" || routeShell.page === "SettingsScreen"
                            ? pageLoader.item : null
                    ignoreUnknownSignals: true
                    function onBack() { root.navigator.pop() }
                }
                // The settings page opens the admin panel over itself; its logout leaves a new
                // login page as the only page.
                Connections {
                    target: routeShell.page === "SettingsScreen" ? pageLoader.item : null
                    ignoreUnknownSignals: true
                    function onOpenAdmin() { root.navigator.push("AdminPanelScreen") }
                    function onLoggedOut() { root.navigator.clearAndPush("LoginScreen") }
                }
            }
        }
    }

    PageStack {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        focus: true
        fadeMs: Theme.fadeMs

        Component.onCompleted: push(route, { page: "LoginScreen" }, true)
    }

    Binding { target: root.navigator; property: "currentItem"; value: stack.currentItem }
    Binding { target: root.navigator; property: "depth"; value: stack.depth }

    Connections {
        target: root.navigator
        function onPushRequested(page, properties) { stack.push(route, { page: page, pageProperties: properties }) }
        function onReplaceRequested(page, properties) { stack.replace(route, { page: page, pageProperties: properties }) }
        function onClearAndPushRequested(page, properties) { stack.replace(route, { page: page, pageProperties: properties }, true) }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
}
