list(APPEND TAVRI_SOURCES
    platform/secure_storage.h platform/secure_storage.cpp
    platform/keychain_storage.h platform/keychain_storage.cpp
    platform/window_facility.h platform/window_facility.cpp
    platform/quick_window_facility.h platform/quick_window_facility.cpp
    platform/tray_facility.h platform/tray_facility.cpp
    platform/system_tray_facility.h platform/system_tray_facility.cpp
    platform/process_launcher.h platform/process_launcher.cpp
    platform/media_engine_qml.h
    platform/keys/push_to_talk.h platform/keys/push_to_talk.cpp)
# Desktop notifications: the freedesktop notification service on Linux, the tray icon's
# message elsewhere. The tray notifier is built everywhere, so it is tested everywhere.
list(APPEND TAVRI_SOURCES
    platform/notifier.h platform/notifier.cpp
    platform/tray_notifier.h platform/tray_notifier.cpp)
if(UNIX AND NOT APPLE)
    list(APPEND TAVRI_SOURCES
        platform/dbus_answer.h
        platform/freedesktop_notifier.h platform/freedesktop_notifier.cpp
        platform/desktop_notifier_linux.cpp)
else()
    list(APPEND TAVRI_SOURCES platform/desktop_notifier_tray.cpp)
endif()
# The Qt Quick backend chosen from what the display offers; on X11 the X server is asked over
# the application's own connection.
list(APPEND TAVRI_SOURCES platform/render/quick_backend.h platform/render/quick_backend.cpp)
if(UNIX AND NOT APPLE)
    find_package(X11 QUIET)
endif()
if(UNIX AND NOT APPLE AND X11_xcb_FOUND)
    list(APPEND TAVRI_SOURCES platform/render/display_facts_x11.cpp)
    list(APPEND TAVRI_PLATFORM_LIBS X11::xcb)
else()
    list(APPEND TAVRI_SOURCES platform/render/display_facts_none.cpp)
endif()
