/*
 * Takes readings of what the process holds at one moment and compares them; nothing is remembered
 * between calls, so a caller keeps its earlier reading itself. Objects come from GStreamer's leaks
 * tracer as "TypeName name" strings, which can be compared one by one or first reduced to counts
 * per type. Threads and resident memory come from Linux's /proc, heap use from glibc's allocator.
 * leaksTracerActive() also initialises GStreamer, so it belongs before the other tracer queries.
 */
#include "leak_probe.h"

#include <QDir>
#include <QFile>
#include <gst/gst.h>
#include <malloc.h>
#include <unistd.h>

namespace leakprobe {

namespace {

template <typename Visit> void forEachLeaksTracer(Visit visit) {
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *item = tracers; item; item = item->next)
        if (g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0)
            visit(G_OBJECT(item->data));
    // The returned list carries a reference to each tracer, so the references are dropped together
    // with the list; visit must not keep the pointer without taking its own.
    g_list_free_full(tracers, gst_object_unref);
}

} // namespace

bool leaksTracerActive() {
    gst_init(nullptr, nullptr);
    bool active = false;
    forEachLeaksTracer([&](GObject *) { active = true; });
    return active;
}

QStringList liveElementsAndPads(GstElement *apartFrom) {
    QStringList names;
    forEachLeaksTracer([&](GObject *tracer) {
        GstStructure *live = nullptr;
        g_signal_emit_by_name(tracer, "get-live-objects", &live);
        const GValue *list = live ? gst_structure_get_value(live, "live-objects-list") : nullptr;
        for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
            const GstStructure *entry = gst_value_get_structure(gst_value_list_get_value(list, i));
            const GValue *object = gst_structure_get_value(entry, "object");
            if (!object || !G_VALUE_HOLDS_OBJECT(object))
                continue;
            GObject *instance = G_OBJECT(g_value_get_object(object));
            // Leaves out the given element and the objects whose direct parent it is, such as its
            // pads; anything nested deeper is still listed.
            if (apartFrom && (instance == G_OBJECT(apartFrom) ||
                              (GST_IS_OBJECT(instance) &&
                               GST_OBJECT_PARENT(instance) == GST_OBJECT_CAST(apartFrom))))
                continue;
            if (GST_IS_ELEMENT(instance) || GST_IS_PAD(instance))
                names.append(QString::fromUtf8(G_OBJECT_TYPE_NAME(instance)) + QLatin1Char(' ') +
                             QString::fromUtf8(GST_OBJECT_NAME(instance)));
        }
        // Not freed: the tracer hands out the objects without taking references for the
        // list, so freeing it would drop references that belong to their owners.
        Q_UNUSED(live);
    });
    return names;
}

QMap<QString, int> countByType(const QStringList &live) {
    QMap<QString, int> counts;
    // Takes the text before the first space, so "GstPad src" and "GstPad sink" both count under
    // GstPad.
    for (const QString &entry : live)
        ++counts[entry.section(QLatin1Char(' '), 0, 0)];
    return counts;
}

QStringList growth(const QMap<QString, int> &before, const QMap<QString, int> &after) {
    QStringList grown;
    // Walking `after` alone is enough, since a type missing from it cannot have grown. With GstPad
    // at 4 before and 6 after, the entry reads "GstPad +2 (6)".
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (const int extra = it.value() - before.value(it.key()); extra > 0)
            grown << QStringLiteral("%1 +%2 (%3)").arg(it.key()).arg(extra).arg(it.value());
    return grown;
}

QStringList difference(QStringList before, QStringList after) {
    QMap<QString, int> counts;
    // Counts up for `after` and down for `before`, so equal entries cancel out: a, a, b before and
    // a, b, b after give "a -1" and "b +1".
    for (const QString &name : after)
        ++counts[name];
    for (const QString &name : before)
        --counts[name];
    QStringList extra;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() != 0)
            extra << QStringLiteral("%1 %2%3")
                         .arg(it.key(), it.value() > 0 ? QStringLiteral("+") : QString())
                         .arg(it.value());
    return extra;
}

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

qint64 residentBytes() {
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm is the resident size in pages, hence the factor; a failed read
    // gives -1.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

qint64 heapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks mapped on their own are not part of uordblks, so hblkhd is added.
    return qint64(info.uordblks + info.hblkhd);
}

} // namespace leakprobe
