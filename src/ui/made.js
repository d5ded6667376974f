.pragma library

// Makes an object of the QML file `file` of this module, child of `parent`, with the initial
// properties `props`. Views make their rarely used parts this way on first use, so that the
// parts' code, and the libraries it imports, load only then. Null, with the reason logged, when
// the file cannot be made.
function make(file, parent, props) {
    const component = Qt.createComponent(file)
    const made = component.createObject(parent, props)
    if (!made)
        console.warn(component.errorString())
    return made
}
