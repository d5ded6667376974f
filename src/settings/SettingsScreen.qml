import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import TavriChat

// The settings page, pushed over the workspace: account, notifications, devices, speaking
// mode and push-to-talk key, the admin panel for administrators, and logout. Every change is
// an edit of the settings, which the workspace under the page saves at once.
Rectangle {
    id: page
    objectName: "settingsScreen"
    color: Theme.pageBackground

    // Given by the workspace.
    required property bool isAdmin
    required property string username
    property MediaEngine engine: null
    // Given by the application.
    required property UserSettings settings
    required property SecureStorage storage
    required property PushToTalk pushToTalk

    signal back()
    signal openAdmin()
    signal loggedOut()

    SettingsScreenState {
        id: settingsState
        objectName: "settingsState"
        settings: page.settings
        storage: page.storage
        pushToTalk: page.pushToTalk
        engine: page.engine
    }
    Connections {
        target: settingsState
        function onLoggedOut() { page.loggedOut() }
    }

    SettingsTitleBar {
        id: titleBar
        z: 1 // over the scrolled body: shapes are not always clipped by it
        width: parent.width
        onBack: page.back()
    }

    Flickable {
        id: scroll
        objectName: "settingsScroll"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: body.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "Ayarlar" }

        ColumnLayout {
            id: body
            y: 10
            x: (scroll.width - width) / 2
            width: Math.min(620, scroll.width - 48)
            spacing: 8

            SectionLabel { title: "Hesap" }
            AccountCard {
                username: page.username
                isAdmin: page.isAdmin
            }

            SectionLabel { title: "Bildirimler" }
            NotificationsCard { screen: settingsState }

            SectionLabel { title: "Ses" }
            SettingsCard {
                CardHeading {
                    icon: "mic"
                    title: "Mikrofon"
                    subtitle: "Sesli sohbette bu cihaz kullanılır"
                }
                DeviceList {
                    rowName: "micRow"
                    devices: settingsState.mics
                    selectedIndex: settingsState.selectedMicIndex
                    loading: settingsState.loading
                    emptyText: "Mikrofon bulunamadı"
                    onChosen: index => settingsState.chooseMic(index)
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.border
                }
                CardHeading {
                    icon: "voice"
                    title: "Konuşma modu"
                    subtitle: settingsState.modeLine
                    subtitleName: "modeLine"
                }
                ModeStrip { screen: settingsState }
            }

            SectionLabel { title: "Ses çıkışı" }
            SettingsCard {
                CardHeading {
                    icon: "speaker"
                    title: "Hoparlör / kulaklık"
                    subtitle: "Sesli sohbette bu cihazdan duyulur"
                }
                DeviceList {
                    rowName: "speakerRow"
                    devices: settingsState.speakers
                    selectedIndex: settingsState.selectedSpeakerIndex
                    loading: settingsState.loading
                    emptyText: "Ses çıkış cihazı bulunamadı"
                    onChosen: index => settingsState.chooseSpeaker(index)
                }
            }

            SectionLabel { title: "Kısayollar" }
            ShortcutCard { screen: settingsState }

            SectionLabel { title: "Görünüm" }
            SettingsCard {
                InfoRow {
                    icon: "darkMode"
                    title: "Tema"
                    chip: "Koyu"
                }
            }

            SectionLabel {
                visible: page.isAdmin
                title: "Yönetim"
            }
            AdminCard {
                visible: page.isAdmin
                onTapped: page.openAdmin()
            }

            SectionLabel { title: "Hakkında" }
            SettingsCard {
                InfoRow {
                    icon: "info"
                    title: "Tavri Chat v1.0.0"
                }
            }

            Button {
                id: logout
                objectName: "logoutButton"
                Layout.fillWidth: true
                Layout.topMargin: 18
                Layout.preferredHeight: 46
                text: "Çıkış yap"
                onClicked: settingsState.logout()
                // Return and Enter press it as Space does.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 12
                    color: logout.down ? Qt.darker(Theme.red, 1.15)
                                       : logout.hovered ? Qt.lighter(Theme.red, 1.06) : Theme.red
                    FocusRing { shown: logout.visualFocus; baseRadius: 12 }
                }
                contentItem: Text {
                    text: logout.text
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
            }
        }
    }

    RevealFocus { flickable: scroll }
    ToastOverlay { toasts: settingsState.toasts }
}
