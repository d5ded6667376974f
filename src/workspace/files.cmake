list(APPEND TAVRI_SOURCES
    workspace/channel_keys.h workspace/channel_keys.cpp
    workspace/message_list_model.h workspace/message_list_model.cpp
    workspace/toast_queue.h workspace/toast_queue.cpp
    workspace/home_screen_state.h workspace/home_screen_state.cpp)
list(APPEND TAVRI_QML
    workspace/HomeScreen.qml
    workspace/HoverBox.qml)
