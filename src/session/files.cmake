list(APPEND TAVRI_SOURCES
    session/records.h session/records.cpp
    session/channel_keys.h session/channel_keys.cpp
    session/http_reply.h session/http_reply.cpp
    session/reply_end.h session/reply_end.cpp
    session/reply_limit.h session/reply_body.h session/reply_body.cpp
    session/service_client.h session/service_client.cpp
    session/path.h session/path.cpp
    session/login_screen_state.h session/login_screen_state.cpp)
list(APPEND TAVRI_QML
    session/LoginScreen.qml)
