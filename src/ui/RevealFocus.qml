import QtQuick

// Keeps the control that takes the keyboard focus in view inside a flickable: when the focus
// moves onto an item inside it, the view scrolls just enough to show that item whole.
Item {
    id: reveal
    required property Flickable flickable
    property real margin: 8
    readonly property Item focusItem: Window.activeFocusItem

    onFocusItemChanged: show(focusItem)

    function show(item) {
        const content = flickable.contentItem
        let inside = item
        while (inside && inside !== content)
            inside = inside.parent
        if (!inside)
            return
        const top = item.mapToItem(content, 0, 0).y
        const bottom = top + item.height
        const first = flickable.originY
        const last = Math.max(first, first + flickable.contentHeight - flickable.height)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(first, top - margin)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(last, bottom - flickable.height + margin)
    }
}
