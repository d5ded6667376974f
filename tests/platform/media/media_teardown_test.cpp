// Closing every connection and capture and destroying the engines leaves no GStreamer
// element, pad or thread of theirs behind. GStreamer's leaks tracer (enabled for this test
// by the environment) lists the objects still alive.
#include "media_test_support.h"

#include "test_skip.h"

#include <QDir>
#include <QTest>
#include <gst/gst.h>

using namespace mediatest;

namespace {

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Names of the elements and pads that the leaks tracer still sees alive, apart from the
// given element and its pads.
QStringList liveElementsAndPads(GstElement *apartFrom) {
    QStringList names;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *item = tracers; item; item = item->next) {
        GObject *tracer = G_OBJECT(item->data);
        if (g_strcmp0(G_OBJECT_TYPE_NAME(tracer), "GstLeaksTracer") != 0)
            continue;
        GstStructure *live = nullptr;
        g_signal_emit_by_name(tracer, "get-live-objects", &live);
        const GValue *list = live ? gst_structure_get_value(live, "live-objects-list") : nullptr;
        for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
            const GstStructure *entry = gst_value_get_structure(gst_value_list_get_value(list, i));
            const GValue *object = gst_structure_get_value(entry, "object");
            if (!object || !G_VALUE_HOLDS_OBJECT(object))
                continue;
            GObject *instance = G_OBJECT(g_value_get_object(object));
            if (instance == G_OBJECT(apartFrom) ||
                (GST_IS_OBJECT(instance) &&
                 GST_OBJECT_PARENT(instance) == GST_OBJECT_CAST(apartFrom)))
                continue;
            if (GST_IS_ELEMENT(instance) || GST_IS_PAD(instance))
                names.append(QString::fromUtf8(G_OBJECT_TYPE_NAME(instance)) + QLatin1Char(' ') +
                             QString::fromUtf8(GST_OBJECT_NAME(instance)));
        }
        // Not freed: in this GStreamer version the list does not hold references to the
        // objects it names, and freeing it would drop references it never took.
        Q_UNUSED(live);
    }
    g_list_free_full(tracers, gst_object_unref);
    return names;
}

} // namespace

class MediaTeardownTest : public QObject {
    Q_OBJECT

private slots:
    void closingEverythingLeavesNothingBehind() {
        gst_init(nullptr, nullptr);
        bool tracing = false;
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *item = tracers; item; item = item->next)
            tracing = tracing || g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0;
        g_list_free_full(tracers, gst_object_unref);
        if (!tracing)
            TAVRI_SKIP("run with GST_TRACERS=leaks to see the objects left behind");
        const int threadsBefore = threadCount();

        {
            Member alice(440);
            Member bob(880);
            auto link = connectMembers(alice, bob);
            QVERIFY(link);
            QVERIFY(waitUntil([&] { return bob.meter->hears(440) && alice.meter->hears(880); }));
            // Every kind of change a call goes through: mute, a new microphone, a second
            // connection that is closed again.
            alice.stream->audioTracks().value(0)->setEnabled(false);
            MediaStream *next = alice.capture(660);
            for (RtpSender *sender : link->offerer->senders())
                await(sender->replaceTrack(next->audioTracks().value(0)));
            await(alice.stream->release());
            alice.stream = next;
            Member carol(550);
            auto second = connectMembers(carol, alice);
            QVERIFY(second);
            closeLink(*second);
            closeLink(*link);
            // The members release their captures and destroy their engines here.
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // An element of the test's own shows that the tracer does see what is alive.
        GstElement *witness = gst_element_factory_make("fakesink", "witness");
        GstElement *other = gst_element_factory_make("fakesink", "other");
        QVERIFY(liveElementsAndPads(witness).contains(QStringLiteral("GstFakeSink other")));
        gst_object_unref(other);
        const QStringList left = liveElementsAndPads(witness);
        gst_object_unref(witness);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
        // Streaming threads end with their elements; GLib may keep a couple of idle pool
        // threads for reuse.
        QVERIFY2(waitUntil([&] { return threadCount() <= threadsBefore + 2; }, 30000),
                 qPrintable(QStringLiteral("%1 threads before, %2 after")
                                .arg(threadsBefore)
                                .arg(threadCount())));
    }
};

TAVRI_TEST_GUILESS_MAIN(MediaTeardownTest)
#include "media_teardown_test.moc"
