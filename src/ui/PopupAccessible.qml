import QtQuick
import QtQuick.Templates as T

// What assistive technologies know a popup by (a dialog, for Qt Quick): its name and what it
// says besides (a dialog's message, read as it opens). Accessible attached
// properties must sit on an item, which a popup is not; they are set on the item Qt Quick
// exposes for it, the one that holds its content. A popup holds this as a property value.
QtObject {
    id: accessible
    required property T.Popup popup
    property string name
    property string description
    readonly property Item exposed: popup.contentItem ? popup.contentItem.parent : null

    readonly property Binding nameBinding: Binding {
        target: accessible.exposed
        property: "Accessible.name"
        value: accessible.name
    }
    readonly property Binding descriptionBinding: Binding {
        target: accessible.exposed
        property: "Accessible.description"
        value: accessible.description
    }
}
