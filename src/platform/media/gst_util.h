#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <gst/gst.h>
#include <utility>

namespace gstutil {

// Makes an element and takes a full reference to it (the caller unrefs); throws MediaError
// when the plugin is missing.
GstElement *make(const char *factory, const QString &name);

// Runs f on ctx's thread (the Qt main thread for the engine's objects), from any thread.
template <typename F> void post(QObject *ctx, F &&f) {
    QMetaObject::invokeMethod(ctx, std::forward<F>(f), Qt::QueuedConnection);
}

// Audio caps used everywhere inside the engine: 48 kHz mono 16-bit.
GstCaps *rawAudioCaps();

// Links a chain of elements in order; false when one link fails.
bool linkChain(std::initializer_list<GstElement *> elements);

QString takeString(gchar *text); // frees text

} // namespace gstutil
