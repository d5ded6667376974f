list(APPEND TAVRI_SOURCES
    settings/user_settings.h settings/user_settings.cpp
    settings/settings_sync.h settings/settings_sync.cpp
    settings/admin_panel_state.h settings/admin_panel_state.cpp)
list(APPEND TAVRI_QML
    settings/AdminPanelScreen.qml
    settings/AdminInput.qml
    settings/WhitelistRow.qml)
