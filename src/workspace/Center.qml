import QtQuick
import QtQuick.Layouts
import TavriChat

// The conversation column: header, messages, composer.
ColumnLayout {
    id: center
    required property HomeScreenState workspace
    spacing: 0
    ConversationHeader { Layout.fillWidth: true; workspace: center.workspace }
    MessageList { Layout.fillWidth: true; Layout.fillHeight: true; workspace: center.workspace }
    Composer { Layout.fillWidth: true; Layout.preferredHeight: implicitHeight; workspace: center.workspace }
}
