#pragma once

#include "platform/media/media_engine.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The WebRTC engine as QML knows it: a typed handle the workspace hands to the pages that list
// or switch devices. QML makes none of its own.
struct MediaEngineQml {
    Q_GADGET
    QML_FOREIGN(MediaEngine)
    QML_NAMED_ELEMENT(MediaEngine)
    QML_UNCREATABLE("the workspace's engine")
};
