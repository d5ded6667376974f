# What every feature's views share: the theme, the navigator, the shared visual pieces, and
# the toasts and the dialog broker through which features speak to the user.
list(APPEND TAVRI_SOURCES
    ui/navigator.h ui/navigator.cpp
    ui/visual_pieces.h ui/visual_pieces.cpp
    ui/toast_queue.h ui/toast_queue.cpp
    ui/dialog_broker.h ui/dialog_broker.cpp
    ui/quick_item_accessible.h ui/quick_item_accessible.cpp
    ui/text_input_accessible.cpp
    ui/progress_bar_accessible.cpp
    ui/announcer.h ui/announcer.cpp)
list(APPEND TAVRI_QML
    ui/Theme.qml
    ui/ProgressRing.qml
    ui/Snack.qml
    ui/PageStack.qml
    ui/HoverBox.qml
    ui/FocusRing.qml
    ui/RevealFocus.qml
    ui/PopupAccessible.qml
    ui/Notice.qml
    ui/GradientTile.qml
    ui/Avatar.qml
    ui/Icon.qml
    ui/Eyebrow.qml
    ui/AddBtn.qml
    ui/PlusIcon.qml
    ui/DotsIcon.qml
    ui/WorkspaceMenu.qml
    ui/MenuEntry.qml
    ui/MenuButton.qml
    ui/MenuTip.qml
    ui/TabularText.qml
    ui/made.js)
set_source_files_properties(ui/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
