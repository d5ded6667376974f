list(APPEND TAVRI_SOURCES
    platform/secure_storage.h platform/secure_storage.cpp
    platform/keychain_storage.h platform/keychain_storage.cpp
    platform/window_facility.h platform/window_facility.cpp
    platform/quick_window_facility.h platform/quick_window_facility.cpp
    platform/tray_facility.h platform/tray_facility.cpp
    platform/system_tray_facility.h platform/system_tray_facility.cpp
    platform/process_launcher.h platform/process_launcher.cpp)
