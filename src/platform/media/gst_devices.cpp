/*
 * Lists the audio inputs and outputs, and tunes device elements for low delay. The real list comes
 * from a GStreamer device monitor that lives only for the call, and each device gets an id from
 * the first source that names it; the synthetic list is fixed. No state is kept between calls.
 */
#include "platform/media/gst_devices.h"

#include "platform/media/gst_util.h"

namespace {

// The name the source or sink element takes as its "device" property.
QString deviceIdOf(GstDevice *device) {
    // Not every device class has this property, and asking GObject for an unknown one logs a
    // warning, so it is looked up first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        if (name)
            return gstutil::takeString(name);
    }
    QString id;
    if (GstStructure *properties = gst_device_get_properties(device)) {
        // The order is the preference: a device with both "device.name" and "node.name" is known
        // by the former. Changing the order would change the ids of existing devices.
        for (const char *key : {"device.id", "device.name", "node.name", "object.path"}) {
            if (const gchar *value = gst_structure_get_string(properties, key)) {
                // The string belongs to the structure, so it is copied before the structure is
                // freed.
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
    }
    // The display name is the last resort, also when the property found was empty. Two devices
    // with the same label would then share an id.
    return id.isEmpty() ? gstutil::takeString(gst_device_get_display_name(device)) : id;
}

} // namespace

// Both times are in microseconds: 40000 and 10000 ask for a 40 ms buffer handled in 10 ms pieces.
// They must stay gint64, because g_object_set reads its variable arguments by the property's type.
// Properties the element lacks are skipped.
void configureDeviceElement(GstElement *element, gint64 bufferUs, gint64 latencyUs) {
    GObjectClass *type = G_OBJECT_GET_CLASS(element);
    if (g_object_class_find_property(type, "buffer-time"))
        g_object_set(element, "buffer-time", bufferUs, nullptr);
    if (g_object_class_find_property(type, "latency-time"))
        g_object_set(element, "latency-time", latencyUs, nullptr);
    if (g_object_class_find_property(type, "low-latency"))
        g_object_set(element, "low-latency", TRUE, nullptr);
    if (g_object_class_find_property(type, "client-name"))
        g_object_set(element, "client-name", "Tavri Chat", nullptr);
}

QList<MediaDeviceInfo> probeAudioDevices() {
    QList<MediaDeviceInfo> result;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
    // A failed start does not end the probe: the devices are still asked for, and only the
    // matching stop is left out.
    const bool started = gst_device_monitor_start(monitor);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        MediaDeviceInfo info;
        // A device with both classes is listed once, as an input.
        if (gst_device_has_classes(device, "Audio/Source"))
            info.kind = QStringLiteral("audioinput");
        else if (gst_device_has_classes(device, "Audio/Sink"))
            info.kind = QStringLiteral("audiooutput");
        else
            continue;
        info.deviceId = deviceIdOf(device);
        info.label = gstutil::takeString(gst_device_get_display_name(device));
        result.append(info);
    }
    // Drops the reference to each device, including those the loop skipped.
    g_list_free_full(devices, gst_object_unref);
    if (started)
        gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return result;
}

// On a synthetic graph switchOutput returns at once, so picking either output here leaves playback
// unchanged.
QList<MediaDeviceInfo> syntheticAudioDevices() {
    return {
        {QStringLiteral("synthetic-tone-440"), QStringLiteral("audioinput"),
         QStringLiteral("Test tone 440 Hz")},
        {QStringLiteral("synthetic-tone-880"), QStringLiteral("audioinput"),
         QStringLiteral("Test tone 880 Hz")},
        {QStringLiteral("synthetic-output-1"), QStringLiteral("audiooutput"),
         QStringLiteral("Capture output 1")},
        {QStringLiteral("synthetic-output-2"), QStringLiteral("audiooutput"),
         QStringLiteral("Capture output 2")},
    };
}
