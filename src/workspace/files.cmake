list(APPEND TAVRI_SOURCES
    workspace/messages/message_list_model.h workspace/messages/message_list_model.cpp
    workspace/messages/message_cells.h workspace/messages/message_cells.cpp
    workspace/messages/message_store.h workspace/messages/message_store.cpp
    workspace/messages/message_reply_scanner.h workspace/messages/message_reply_scanner.cpp
    workspace/messages/message_history.h workspace/messages/message_history.cpp
    workspace/friend_list_model.h workspace/friend_list_model.cpp
    workspace/channel_list_model.h workspace/channel_list_model.cpp
    workspace/server_list_model.h workspace/server_list_model.cpp
    workspace/conversation.h workspace/conversation.cpp
    workspace/connection_watch.h workspace/connection_watch.cpp
    workspace/list_reload.h workspace/list_reload.cpp
    workspace/friends_state.h workspace/friends_state.cpp
    workspace/workspace_actions.h workspace/workspace_actions.cpp
    workspace/workspace_dialogs.cpp
    workspace/member_list_model.h workspace/member_list_model.cpp
    workspace/messages/message_notifier.h workspace/messages/message_notifier.cpp
    workspace/home_screen_state.h workspace/home_screen_state.cpp)
list(APPEND TAVRI_QML
    workspace/HomeScreen.qml
    workspace/ConnectionBanner.qml
    # Server rail and sidebar.
    workspace/ServerIcon.qml
    workspace/ServerRail.qml
    workspace/Rail.qml
    workspace/Brand.qml
    workspace/ServerHeader.qml
    workspace/ServerChannelList.qml
    workspace/ChannelRow.qml
    workspace/VoiceRow.qml
    workspace/HomeList.qml
    workspace/FriendRow.qml
    workspace/RequestRow.qml
    # Voice and member panels.
    workspace/VoicePanel.qml
    workspace/UserBar.qml
    workspace/MicMenu.qml
    workspace/MicMenuItem.qml
    workspace/RightPanel.qml
    workspace/MemberEntry.qml
    workspace/PanelRow.qml
    workspace/VolumeButton.qml
    workspace/VolumePopup.qml
    # Conversation column.
    workspace/Center.qml
    workspace/ConversationHeader.qml
    workspace/MessageList.qml
    workspace/MessageRow.qml
    workspace/Composer.qml
    workspace/FriendMenu.qml
    workspace/ChannelMenu.qml
    workspace/ServerMenu.qml
    workspace/ComposerBar.qml
    workspace/MessageScrollBar.qml
    # Dialogs and toasts.
    workspace/DialogCard.qml
    workspace/DialogButton.qml
    workspace/DialogField.qml
    workspace/TextDialog.qml
    workspace/VoiceChannelDialog.qml
    workspace/InviteDialog.qml
    workspace/ConfirmDialog.qml
    workspace/WorkspaceDialogs.qml
    workspace/ToastOverlay.qml
    workspace/ToastPopup.qml)
