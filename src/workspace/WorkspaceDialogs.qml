import QtQuick
import TavriChat

// Shows the dialogs the workspace asks for and hands their answers back.
Item {
    id: dialogs
    required property HomeScreenState workspace

    TextDialog {
        id: createServer
        objectName: "createServerDialog"
        width: 380
        title: "Sunucu oluştur"
        subtitle: "Sunucuna bir isim ver. Sonra arkadaşlarını davet edebilirsin."
        hint: "sunucu adı"
        confirmText: "Oluştur"
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    TextDialog {
        id: addChannel
        objectName: "addChannelDialog"
        width: 360
        title: "Kanal ekle"
        hint: "kanal adı"
        confirmText: "Ekle"
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    VoiceChannelDialog {
        id: addVoiceChannel
        objectName: "addVoiceChannelDialog"
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    InviteDialog {
        id: invite
        objectName: "inviteDialog"
        workspace: dialogs.workspace
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    TextDialog {
        id: clearUserMessages
        objectName: "clearUserMessagesDialog"
        width: 380
        title: "Kullanıcı mesajlarını sil"
        hint: "kullanıcı adı"
        confirmText: "Sil"
        confirmColor: Theme.red
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    TextDialog {
        id: addFriend
        objectName: "addFriendDialog"
        width: 380
        title: "Arkadaş ekle"
        subtitle: "Kullanıcı adını tam olarak yaz. İstek gönderilir, o kabul edince listende görünür."
        hint: "kullanıcı adı"
        confirmText: "İstek gönder"
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }
    ConfirmDialog {
        id: confirm
        objectName: "confirmDialog"
        onFinished: answer => dialogs.workspace.dialogs.resolveConfirm(answer)
    }

    MicMenu {
        id: micMenu
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }

    UpdateDialog {
        id: update
        objectName: "updateDialog"
        onFinished: result => dialogs.workspace.dialogs.resolveDialog(result)
    }

    Connections {
        target: dialogs.workspace.dialogs
        function onConfirmRequested(title, message) { confirm.ask(title, message) }
        function onDialogRequested(kind, args) {
            switch (kind) {
            case "createServer": createServer.ask(); break
            case "addChannel": addChannel.ask(); break
            case "addVoiceChannel": addVoiceChannel.ask(); break
            case "invite": invite.ask(args.serverId); break
            case "clearUserMessages":
                clearUserMessages.subtitle = "#" + args.channelName + " kanalındaki bu kullanıcıya ait tüm mesajlar silinecek."
                clearUserMessages.ask()
                break
            case "addFriend": addFriend.ask(); break
            case "update": update.ask(args); break
            case "micMenu": micMenu.ask(args); break
            default: dialogs.workspace.dialogs.resolveDialog({})
            }
        }
    }
}
