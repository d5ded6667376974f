list(APPEND TAVRI_SOURCES
    voice/voice_session.h voice/voice_session.cpp)
