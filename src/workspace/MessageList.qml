import QtQuick
import TavriChat
import "made.js" as Made

// The messages of the open conversation, rows made lazily as they scroll into view; the
// empty states when nothing is open or nothing was written yet. An empty list is called an
// empty conversation only once its history is in: before, it is on its way or could not be
// fetched.
Item {
    id: view
    required property HomeScreenState workspace
    readonly property bool open: workspace.conversation.channel !== ""
    readonly property bool isDm: workspace.conversation.dmUser !== ""
    readonly property bool blank: open && workspace.conversation.messages.count === 0
    readonly property int history: workspace.conversation.history
    readonly property alias list: list

    objectName: "messageView"

    Text {
        objectName: "noConversation"
        visible: !view.open
        anchors.centerIn: parent
        text: "Bir kanal ya da arkadaş seç"
        color: Theme.grey
        font.pixelSize: 14
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "historyLoading"
        visible: view.blank && view.history === Conversation.Loading
        anchors.centerIn: parent
        text: "Mesajlar yükleniyor…"
        color: Theme.grey
        font.pixelSize: 14
        textFormat: Text.PlainText
    }

    Column {
        objectName: "historyFailed"
        visible: view.blank && view.history === Conversation.Failed
        anchors.centerIn: parent
        spacing: 8
        Text {
            objectName: "historyFailedTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Mesajlar yüklenemedi"
            color: Theme.textPrimary
            font.pixelSize: 16
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sohbeti yeniden açtığında tekrar denenir."
            color: Theme.textDim
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
    }

    Column {
        objectName: "emptyConversation"
        visible: view.blank && view.history === Conversation.Loaded
        anchors.centerIn: parent
        spacing: 8
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            opacity: 0.5
            Text {
                visible: !view.isDm
                anchors.centerIn: parent
                text: "#"
                color: Theme.textSecondary
                font.pixelSize: 30
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.ignored: true // a picture of the kind; the line under it says it
            }
            // Two speech bubbles.
            Rectangle { visible: view.isDm; x: 0; y: 3; width: 22; height: 16; radius: 6; color: Theme.textSecondary }
            Rectangle { visible: view.isDm; x: 11; y: 14; width: 22; height: 16; radius: 6; color: Theme.textSecondary; border.width: 2; border.color: Theme.pageBackground }
        }
        Text {
            objectName: "emptyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.isDm ? view.workspace.conversation.dmUser + " ile burası boş"
                            : "#" + view.workspace.conversation.activeChannelName + " burada başlıyor"
            color: Theme.textPrimary
            font.pixelSize: 16
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "İlk mesajı sen yaz."
            color: Theme.textDim
            font.pixelSize: 13
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ListView {
        id: list
        objectName: "messageList"
        visible: view.open && view.workspace.conversation.messages.count > 0
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        clip: true
        model: view.workspace.conversation.messages
        bottomMargin: 12
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false
        delegate: MessageRow {}
        // The scroll bar is made when the list first shows, so Qt Quick Controls loads then
        // rather than with the workspace.
        property Item scrollBar: null
        onVisibleChanged: {
            if (visible && !scrollBar)
                scrollBar = Made.make("MessageScrollBar.qml", list, { list: list })
        }

        // A tab stop: Up and Down then go through the messages, from the latest. Nothing is
        // current without the focus, so loading a conversation never moves the view.
        Accessible.role: Accessible.List
        Accessible.name: "Mesajlar"
        activeFocusOnTab: true
        currentIndex: -1
        onActiveFocusChanged: {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = count - 1
            else if (!activeFocus)
                currentIndex = -1
        }

        NumberAnimation {
            id: toEnd
            target: list
            property: "contentY"
            duration: 220
            easing.type: Easing.OutCubic
            // Row heights found on the way can move the end a little.
            onFinished: if (!list.atYEnd) list.contentY = list.endY()
        }
        // The largest offset, bottom margin included, with the rows at the end laid out
        // (the view's own end position leaves the margin out).
        function endY() {
            positionViewAtEnd()
            forceLayout()
            return Math.max(originY, originY + contentHeight + bottomMargin - height)
        }
        // Scroll to the end once the new length is laid out.
        function scrollToEnd() {
            if (!visible || count === 0)
                return
            toEnd.stop()
            let from = contentY
            let to = endY()
            if (Math.abs(to - from) < 1)
                return
            // A long way is animated over its last viewport only: sweeping across every
            // row in between would build each of them on the way. Rows near the end are
            // laid out now, so the end is measured again from there.
            if (to - from > height) {
                from = to - height
                contentY = from
                to = endY()
            }
            contentY = from
            toEnd.from = from
            toEnd.to = to
            toEnd.start()
        }
    }

    // Messages missed while the connection was down, added after the others: followed when
    // the end of the list was in view, and the view stays where it is otherwise.
    property bool followGrowth: false

    Connections {
        target: view.workspace.conversation
        // Qt.callLater is a method; qmllint 6.4 only sees a QJSValue property.
        function onScrollToBottomRequested() { Qt.callLater(list.scrollToEnd) } // qmllint disable type
        function onHistoryGrowing() { view.followGrowth = list.atYEnd }
        function onHistoryGrown() {
            if (view.followGrowth)
                Qt.callLater(list.scrollToEnd) // qmllint disable type
        }
    }
}
