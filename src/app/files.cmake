list(APPEND TAVRI_SOURCES
    app/config.h app/config.cpp
    app/navigator.h app/navigator.cpp
    app/app_services.h app/app_services.cpp
    app/engine_setup.h app/engine_setup.cpp)
list(APPEND TAVRI_QML
    app/TavriChatApp.qml
    app/WindowShell.qml
    app/ProgressRing.qml
    app/Snack.qml
    app/Theme.qml)
set_source_files_properties(app/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
