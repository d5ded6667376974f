list(APPEND TAVRI_SOURCES
    app/config.h app/config.cpp
    app/app_services.h app/app_services.cpp
    app/engine_setup.h app/engine_setup.cpp
    app/window_shell_state.h app/window_shell_state.cpp)
list(APPEND TAVRI_QML
    app/TavriChatApp.qml
    app/WindowShell.qml
    app/CloseDialog.qml)

# The tray icon, in the asset folder beside the executable.
configure_file(${PROJECT_SOURCE_DIR}/assets/windows/runner/resources/app_icon.ico
    ${CMAKE_CURRENT_BINARY_DIR}/windows/runner/resources/app_icon.ico COPYONLY)
