// libopus, loaded privately by GStreamer's Opus plugin, takes the state sizes it asks for on
// every frame from the client's cache, and the cached sizes are the library's own.
#include "platform/media/opus_size_cache.h"

#include <QTest>
#include <dlfcn.h>
#include <gst/gst.h>

class OpusSizeCacheTest : public QObject {
    Q_OBJECT
private slots:
    void encodeAndDecodeGoThroughTheCache() {
        gst_init(nullptr, nullptr);
        // Comes before the pipeline is built, so the cache is kept ahead of the first frame.
        opussizes::keep();
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(
            "audiotestsrc num-buffers=10 samplesperbuffer=960 ! audio/x-raw,channels=1 ! opusenc "
            "! opusdec ! audio/x-raw,channels=1 ! fakesink",
            &error);
        QVERIFY2(pipeline, error ? error->message : "no pipeline");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *end = gst_bus_timed_pop_filtered(
            bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // A null message means 30 seconds passed without an end, so a timeout fails the test just
        // as an error does.
        const bool finished = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
        if (end)
            gst_message_unref(end);
        gst_object_unref(bus);
        // Torn down before the check, since a failing QVERIFY2 returns at once and would leave the
        // pipeline running.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        QVERIFY2(finished, "the pipeline did not play to its end");

        // RTLD_NOLOAD gives a handle only when the library is already in the process, so the test
        // cannot pass by loading it itself. The handle adds a reference that dlclose() gives back.
        void *library = dlopen("libopus.so.0", RTLD_LAZY | RTLD_NOLOAD);
        QVERIFY2(library, "libopus is not loaded");
        const auto decoderSize =
            reinterpret_cast<int (*)(int)>(dlsym(library, "opus_decoder_get_size"));
        const auto encoderSize =
            reinterpret_cast<int (*)(int)>(dlsym(library, "opus_encoder_get_size"));
        QVERIFY(decoderSize && encoderSize);
        // Checked before comparing so that two zeros cannot pass as equal; the argument is the
        // channel count, one as in the pipeline.
        QVERIFY(opussizes::cachedDecoderSize(1) > 0);
        QVERIFY(opussizes::cachedEncoderSize(1) > 0);
        QCOMPARE(opussizes::cachedDecoderSize(1), decoderSize(1));
        QCOMPARE(opussizes::cachedEncoderSize(1), encoderSize(1));
        dlclose(library);
    }
};

QTEST_GUILESS_MAIN(OpusSizeCacheTest)
#include "opus_size_cache_test.moc"
