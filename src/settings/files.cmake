list(APPEND TAVRI_SOURCES
    settings/user_settings.h settings/user_settings.cpp
    settings/settings_sync.h settings/settings_sync.cpp
    settings/settings_screen_state.h settings/settings_screen_state.cpp
    settings/admin_panel_state.h settings/admin_panel_state.cpp)
list(APPEND TAVRI_QML
    settings/SettingsScreen.qml
    settings/SettingsTitleBar.qml
    settings/SettingsCard.qml
    settings/SectionLabel.qml
    settings/CardHeading.qml
    settings/AccountCard.qml
    settings/NotificationsCard.qml
    settings/DeviceList.qml
    settings/DeviceRow.qml
    settings/ModeStrip.qml
    settings/ModeTab.qml
    settings/ShortcutCard.qml
    settings/InfoRow.qml
    settings/AdminCard.qml
    settings/AdminPanelScreen.qml
    settings/AdminInput.qml
    settings/WhitelistRow.qml)
