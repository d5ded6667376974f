import QtQuick
import QtQuick.Layouts
import TavriChat

// The small label above a card: the title upper-cased (i becomes I), bold and grey.
Text {
    property string title
    objectName: "sectionLabel:" + title
    Layout.topMargin: 14
    leftPadding: 4
    text: Visuals.upper(title)
    color: Theme.grey
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: 1.2
    textFormat: Text.PlainText
}
