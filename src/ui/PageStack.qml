import QtQuick

// The application's pages, one over another; the top page is shown and holds the focus.
// A pushed page slides in from the right over the one under it, which slides out to the left
// and stays, hidden, until the page over it is popped (the same slides the other way round).
// A replacing page fades in over the pages it replaces, which go when the fade ends. A new
// move finishes the one still running first. Pages are made from a component and owned here.
FocusScope {
    id: stack

    readonly property Item currentItem: _pages.length > 0 ? _pages[_pages.length - 1] : null
    readonly property int depth: _pages.length
    readonly property bool busy: slide.running || fade.running
    property int fadeMs: 350

    property var _pages: []
    // What the running move leaves behind when it ends: pages to hide and pages to destroy.
    property var _hideAfter: []
    property var _destroyAfter: []

    // Shows `component` made with `properties` over the current page; `immediate` skips the
    // slide.
    function push(component, properties, immediate) {
        _finish()
        const page = _make(component, properties)
        if (!page)
            return null
        const under = currentItem
        _pages = _pages.concat([page])
        _focus(page)
        if (!under || immediate)
            _hide(under)
        else
            _slide(page, under, 1)
        return page
    }

    // Removes the top page; the page under it comes back.
    function pop() {
        _finish()
        if (_pages.length < 2)
            return
        const top = currentItem
        _pages = _pages.slice(0, -1)
        const back = currentItem
        back.visible = true
        _focus(back)
        _slide(back, top, -1, true)
    }

    // Replaces the top page, or every page when `all`, by `component` made with `properties`.
    function replace(component, properties, all) {
        _finish()
        const page = _make(component, properties)
        if (!page)
            return null
        const gone = all ? _pages : _pages.slice(-1)
        _pages = _pages.slice(0, _pages.length - gone.length).concat([page])
        _focus(page)
        if (gone.length === 0)
            return page
        _destroyAfter = gone
        page.opacity = 0
        fadeIn.target = page
        fade.start()
        return page
    }

    function _make(component, properties) {
        const page = component.createObject(stack, properties)
        if (!page) {
            console.warn("page not made:", component.errorString())
            return null
        }
        page.width = Qt.binding(() => stack.width)
        page.height = Qt.binding(() => stack.height)
        return page
    }

    function _focus(page) {
        for (const p of _pages)
            p.focus = p === page
    }

    function _hide(page) {
        if (page)
            page.visible = false
    }

    // `entering` comes in from the side `direction` points to (1: the right) while `leaving`
    // goes out the other side; a popped page is destroyed at the end, a covered one hidden.
    function _slide(entering, leaving, direction, destroyLeaving) {
        enterX.target = entering
        enterX.from = direction * stack.width
        exitX.target = leaving
        exitX.to = -direction * stack.width
        if (destroyLeaving)
            _destroyAfter = [leaving]
        else
            _hideAfter = [leaving]
        slide.start()
    }

    // Ends the running move at once, leaving what it would have left.
    function _finish() {
        if (slide.running)
            slide.complete()
        if (fade.running)
            fade.complete()
        _settle()
    }

    function _settle() {
        for (const p of _hideAfter) {
            p.visible = false
            p.x = 0
        }
        for (const p of _destroyAfter)
            p.destroy()
        _hideAfter = []
        _destroyAfter = []
    }

    ParallelAnimation {
        id: slide
        NumberAnimation { id: enterX; property: "x"; to: 0; duration: 400; easing.type: Easing.OutCubic }
        NumberAnimation { id: exitX; property: "x"; from: 0; duration: 400; easing.type: Easing.OutCubic }
        onFinished: stack._settle()
    }

    SequentialAnimation {
        id: fade
        NumberAnimation { id: fadeIn; property: "opacity"; from: 0; to: 1; duration: stack.fadeMs; easing.type: Easing.InOutQuad }
        onFinished: stack._settle()
    }
}
