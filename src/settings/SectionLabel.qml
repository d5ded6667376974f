import QtQuick
import QtQuick.Layouts
import TavriChat

// The small label above a card: the title upper-cased (i becomes I), bold and grey. Read as
// a heading, by the title as written (a screen reader may spell out upper-case letters).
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
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
