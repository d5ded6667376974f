#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <vector>

class QQuickWindow;

// One text a window draws, and where on the screen it stands.
struct DrawnText {
    QString text;
    QRectF rect; // screen coordinates
};

// Every text of the window's Text items that a user sees: the item and all its ancestors are
// visible and not fully transparent, its text is not blank, and some of it stands inside the
// window and inside every item that clips it (a view scrolled past it does not draw it).
// Left out: a text the view marks as decoration for assistive technologies to pass over
// (Accessible.ignored: an icon drawn as a character, an initial beside the name it is of).
std::vector<DrawnText> drawnTexts(QQuickWindow *window);

// The same as one line of JSON: [{"text": ..., "x": ..., "y": ..., "width": ..., "height": ...}].
QByteArray drawnTextsJson(QQuickWindow *window);
