list(APPEND TAVRI_SOURCES
    settings/user_settings.h)
