/*
 * Walks a window's item tree from the content item down and gathers the texts it draws, as a list
 * or as JSON. Opacity and clip are passed by value, so what a branch narrows does not reach its
 * siblings. An invisible or transparent item ends its whole branch, while an ignored text drops
 * only itself.
 */
#include "drawn_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// As the item's Accessible attached properties say (Qt Quick makes their object a child of
// the item).
bool ignored(const QQuickItem *item) {
    for (const QObject *child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("ignored").toBool();
    return false;
}

void collect(const QQuickWindow *window, QQuickItem *item, qreal opacity, QRectF clip,
             std::vector<DrawnText> &out) {
    if (!item->isVisible())
        return;
    // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25, and a zero anywhere hides
    // everything below.
    opacity *= item->opacity();
    if (qFuzzyIsNull(opacity))
        return;
    const QRectF bounds = item->mapRectToScene(item->boundingRect());
    if (item->inherits("QQuickText") && !ignored(item)) {
        const QString text = item->property("text").toString().simplified();
        if (!text.isEmpty() && bounds.intersects(clip))
            out.push_back({text, bounds.translated(window->mapToGlobal(QPoint()))});
    }
    // Narrowed after the item's own text was tested, so it binds only the children. With a
    // clipping list at y 100 to 300, a text starting at y 350 is left out.
    if (item->clip())
        clip &= bounds;
    for (QQuickItem *child : item->childItems())
        collect(window, child, opacity, clip, out);
}

} // namespace

std::vector<DrawnText> drawnTexts(QQuickWindow *window) {
    std::vector<DrawnText> texts;
    // Pop-ups stand in the window's overlay, a child of the content item like every page.
    collect(window, window->contentItem(), 1.0, QRectF(QPointF(), window->size()), texts);
    return texts;
}

QByteArray drawnTextsJson(QQuickWindow *window) {
    QJsonArray list;
    for (const DrawnText &t : drawnTexts(window))
        list.append(QJsonObject{{"text", t.text},
                                {"x", t.rect.x()},
                                {"y", t.rect.y()},
                                {"width", t.rect.width()},
                                {"height", t.rect.height()}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}
