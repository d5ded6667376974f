list(APPEND TAVRI_SOURCES
    voice/voice_host.h voice/insertion_map.h
    voice/voice_session.h voice/voice_session.cpp
    voice/voice_mesh.cpp voice/voice_devices.cpp voice/voice_ptt.cpp
    voice/voice_rejoin.cpp)
