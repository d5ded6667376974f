/*
 * Small GStreamer helpers that turn missing factories, failed links and C strings into exceptions,
 * booleans and QStrings.
 */
#include "platform/media/gst_util.h"

#include "platform/media/media_types.h"

namespace gstutil {

GstElement *make(const char *factory, const QString &name) {
    GstElement *element = gst_element_factory_make(factory, name.toUtf8().constData());
    if (!element)
        throw MediaError(QStringLiteral("GStreamer element %1 is missing").arg(factory));
    // A new element's reference is floating; sinking it here means a bin that adds the element
    // later takes its own reference, and the caller's stays valid.
    return GST_ELEMENT(gst_object_ref_sink(element));
}

GstCaps *rawAudioCaps() {
    return gst_caps_from_string(
        "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");
}

bool linkChain(std::initializer_list<GstElement *> elements) {
    GstElement *previous = nullptr;
    for (GstElement *element : elements) {
        // Links made before a failure stay in place.
        if (previous && !gst_element_link(previous, element))
            return false;
        previous = element;
    }
    return true;
}

QString takeString(gchar *text) {
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

} // namespace gstutil
