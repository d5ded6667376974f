import QtQuick
import TavriChat
import "made.js" as Made

// Shows the dialogs the workspace asks for and hands their answers back. Each dialog is made
// the first time it is asked for, so its code, and Qt Quick Controls with it, loads then rather
// than with the workspace.
Item {
    id: dialogs
    required property HomeScreenState workspace

    property var _made: ({})

    // The dialog of that name, made from `file` with `props` on first use; null when it
    // cannot be made (the error is logged).
    function _dialog(name: string, file: string, props: var): var {
        if (!dialogs._made[name]) {
            props.objectName = name
            dialogs._made[name] = Made.make(file, dialogs, props)
        }
        return dialogs._made[name]
    }
    function _answer(result: var) { dialogs.workspace.dialogs.resolveDialog(result) }
    // Asks a dialog that answers through finished(result).
    function _ask(name: string, file: string, props: var, args: var) {
        const first = !dialogs._made[name]
        const d = dialogs._dialog(name, file, props)
        if (!d) {
            dialogs._answer({})
            return
        }
        if (first)
            d.finished.connect(dialogs._answer)
        if (args.subtitle !== undefined)
            d.subtitle = args.subtitle
        d.ask(args.value)
    }

    Connections {
        target: dialogs.workspace.dialogs
        function onConfirmRequested(title, message) {
            const first = !dialogs._made["confirmDialog"]
            const d = dialogs._dialog("confirmDialog", "ConfirmDialog.qml", {})
            if (!d) {
                dialogs.workspace.dialogs.resolveConfirm(-1)
                return
            }
            if (first)
                d.finished.connect(answer => dialogs.workspace.dialogs.resolveConfirm(answer))
            d.ask(title, message)
        }
        function onDialogRequested(kind, args) {
            switch (kind) {
            case "createServer":
                dialogs._ask("createServerDialog", "TextDialog.qml", {
                    width: 380,
                    title: "Sunucu oluştur",
                    subtitle: "Sunucuna bir isim ver. Sonra arkadaşlarını davet edebilirsin.",
                    hint: "sunucu adı",
                    confirmText: "Oluştur"
                }, {})
                break
            case "addChannel":
                dialogs._ask("addChannelDialog", "TextDialog.qml", {
                    width: 360,
                    title: "Kanal ekle",
                    hint: "kanal adı",
                    confirmText: "Ekle"
                }, {})
                break
            case "addVoiceChannel":
                dialogs._ask("addVoiceChannelDialog", "VoiceChannelDialog.qml", {}, {})
                break
            case "invite":
                dialogs._ask("inviteDialog", "InviteDialog.qml", { workspace: dialogs.workspace },
                             { value: args.serverId })
                break
            case "clearUserMessages":
                dialogs._ask("clearUserMessagesDialog", "TextDialog.qml", {
                    width: 380,
                    title: "Kullanıcı mesajlarını sil",
                    hint: "kullanıcı adı",
                    confirmText: "Sil",
                    confirmColor: Theme.red
                }, { subtitle: "#" + args.channelName + " kanalındaki bu kullanıcıya ait tüm mesajlar silinecek." })
                break
            case "addFriend":
                dialogs._ask("addFriendDialog", "TextDialog.qml", {
                    width: 380,
                    title: "Arkadaş ekle",
                    subtitle: "Kullanıcı adını tam olarak yaz. İstek gönderilir, o kabul edince listende görünür.",
                    hint: "kullanıcı adı",
                    confirmText: "İstek gönder"
                }, {})
                break
            case "update":
                dialogs._ask("updateDialog", "UpdateDialog.qml", {}, { value: args })
                break
            case "micMenu":
                dialogs._ask("micMenu", "MicMenu.qml", {}, { value: args })
                break
            default: dialogs.workspace.dialogs.resolveDialog({})
            }
        }
    }

    // The download of an accepted update shows its progress; the dialog follows the download
    // from then on.
    Connections {
        target: dialogs.workspace.update
        function onDownloadingChanged() {
            if (dialogs.workspace.update.downloading)
                dialogs._dialog("updateProgressDialog", "UpdateProgressDialog.qml",
                                { update: dialogs.workspace.update })
        }
    }
}
