import QtQuick
import TavriChat

// A message that a screen reader speaks as it comes, such as an error line: a notification
// named by its text, spoken when it comes into sight and again when its text changes while
// it stays in sight. It draws nothing; it stands over the message it speaks for.
Item {
    id: notice
    property string text

    Accessible.role: Accessible.Notification
    Accessible.name: text
    onTextChanged: if (text !== "") Announcer.announce(notice)
}
