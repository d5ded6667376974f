// Cost of the message list: applying a 100,000-message reply next to parsing its JSON, and
// the cost of one live append at 1,000 and at 100,000 messages.
#include "workspace/message_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
QJsonObject message(int i) {
    return {{"id", i},
            {"channel", "ch:1"},
            {"username", i % 3 ? "ali" : "veli"},
            {"message", QStringLiteral("mesaj numarası %1, biraz da uzunca bir metin").arg(i)},
            {"timestamp", "2026-12-15T04:40:49.123Z"}};
}

template <typename F> double medianMs(int runs, F &&f) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Mean time of `count` appends to a model that already holds `size` messages.
double appendUs(int size, int count) {
    MessageListModel model;
    QJsonArray initial;
    for (int i = 0; i < size; ++i)
        initial.append(message(i));
    model.reset(initial);
    std::vector<QJsonObject> live;
    for (int i = 0; i < count; ++i)
        live.push_back(message(size + i));
    QElapsedTimer t;
    t.start();
    for (const auto &m : live)
        model.append(m);
    return t.nsecsElapsed() / 1e3 / count;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QJsonArray array;
    for (int i = 0; i < 100000; ++i)
        array.append(message(i));
    const QByteArray body = QJsonDocument(array).toJson(QJsonDocument::Compact);

    const double parse = medianMs(5, [&] { (void)QJsonDocument::fromJson(body); });
    const double apply = medianMs(5, [&] {
        MessageListModel model;
        model.reset(QJsonDocument::fromJson(body).array());
    });
    std::printf("100,000-message reply (%.1f MB): parse %.1f ms, parse and apply %.1f ms, "
                "ratio %.2f (goal: at most 2)\n",
                body.size() / 1e6, parse, apply, apply / parse);

    const double small = appendUs(1000, 10000);
    const double large = appendUs(100000, 10000);
    std::printf("one live append: %.2f us at 1,000 messages, %.2f us at 100,000, ratio %.2f "
                "(goal: at most 1.3)\n",
                small, large, large / small);
    return 0;
}
