pragma ComponentBehavior: Bound
import QtQuick

// One line of plain text whose figures are all of one width, whatever the face's own are:
// each digit stands centred in a cell as wide as the widest digit, so a count or a clock
// keeps its width and its places as it changes. Other characters keep their own width.
Row {
    id: tabular
    property string text
    property color color
    property int pixelSize: 14
    readonly property font font: metrics.font
    readonly property real figureWidth: {
        let widest = 0
        for (let digit = 0; digit < 10; ++digit)
            widest = Math.max(widest, metrics.advanceWidth(String(digit)))
        return widest
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font.pixelSize: tabular.pixelSize
    }
    Repeater {
        model: tabular.text.length
        delegate: Text {
            required property int index
            readonly property string character: tabular.text.charAt(index)
            width: character >= "0" && character <= "9" ? tabular.figureWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: character
            color: tabular.color
            font: tabular.font
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }
}
