import QtQuick
import TavriChat

// Wraps every page the navigator shows. It shows its page unchanged; while its page is the
// one shown it handles the main window's close requests (asking with the close dialog) and
// the tray icon's clicks. A focus scope: the focus the stack gives it goes on to its page's
// focused control.
FocusScope {
    id: shell
    default property alias content: holder.data
    readonly property alias shellState: closeHandling

    WindowShellState {
        id: closeHandling
        objectName: "windowShellState"
        storage: AppServices.storage
        window: AppServices.window
        tray: AppServices.tray
        navigator: AppServices.navigator
        active: AppServices.navigator.currentItem === shell
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Loader {
        objectName: "closeDialogLoader"
        active: closeHandling.closeDialogOpen
        // Loaded with its state as an initial property, so the dialog needs nothing from
        // this file's scope.
        onActiveChanged: {
            if (active)
                setSource(Qt.resolvedUrl("CloseDialog.qml"), { shellState: closeHandling })
        }
        onLoaded: (item as CloseDialog).open()
    }
}
