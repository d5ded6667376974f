#pragma once

// What a leak check reads off the running process: the GStreamer elements and pads that
// GStreamer's leaks tracer still sees alive, the threads, and the resident memory.
#include <QMap>
#include <QString>
#include <QStringList>

typedef struct _GstElement GstElement;

namespace leakprobe {

// True when GStreamer runs with the leaks tracer (GST_TRACERS=leaks).
bool leaksTracerActive();

// The elements and pads alive now, as "TypeName name", apart from `apartFrom` and its pads.
// Only with the tracer filtered to GstObject (leaks(filters=GstObject)): the tracer lists
// objects without holding references, and buffers or events released meanwhile on a
// streaming thread would be freed twice.
QStringList liveElementsAndPads(GstElement *apartFrom = nullptr);

// How many of each type ("GstWebRTCBin", "GstPad", ...) the list holds.
QMap<QString, int> countByType(const QStringList &live);

// The types whose count grew from `before` to `after`, as "Type +n (m)".
QStringList growth(const QMap<QString, int> &before, const QMap<QString, int> &after);

// How `after` differs from `before`, both taken as multisets: "name +n" or "name -n".
QStringList difference(QStringList before, QStringList after);

int threadCount();

// Resident memory of the process in bytes, once the allocator has handed its free pages
// back, so what is counted is what the process still holds.
qint64 residentBytes();

// Bytes that the allocator has handed out and not had back.
qint64 heapInUseBytes();

} // namespace leakprobe
