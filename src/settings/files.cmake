list(APPEND TAVRI_SOURCES
    settings/user_settings.h settings/user_settings.cpp
    settings/settings_sync.h settings/settings_sync.cpp)
