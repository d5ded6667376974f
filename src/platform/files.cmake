list(APPEND TAVRI_SOURCES
    platform/secure_storage.h platform/secure_storage.cpp
    platform/keychain_storage.h platform/keychain_storage.cpp
    platform/window_facility.h platform/window_facility.cpp
    platform/quick_window_facility.h platform/quick_window_facility.cpp
    platform/tray_facility.h platform/tray_facility.cpp
    platform/system_tray_facility.h platform/system_tray_facility.cpp
    platform/process_launcher.h platform/process_launcher.cpp)
# Desktop notifications: the freedesktop notification service on Linux, the tray icon's
# message elsewhere. The tray notifier is built everywhere, so it is tested everywhere.
list(APPEND TAVRI_SOURCES
    platform/notifier.h platform/notifier.cpp
    platform/tray_notifier.h platform/tray_notifier.cpp)
if(UNIX AND NOT APPLE)
    list(APPEND TAVRI_SOURCES
        platform/freedesktop_notifier.h platform/freedesktop_notifier.cpp
        platform/desktop_notifier_linux.cpp)
else()
    list(APPEND TAVRI_SOURCES platform/desktop_notifier_tray.cpp)
endif()
