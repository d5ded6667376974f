#pragma once

#include <QString>
#include <QStringView>

// Runs every decoder on one frame and checks what must hold for any input: nothing crashes,
// accepted Engine.IO frames re-encode to themselves, accepted Socket.IO packets have the shape
// their type allows and survive re-encoding unchanged. Returns an empty text when all holds,
// otherwise what went wrong. Shared by the randomized test and the libFuzzer target.
QString checkCodecProperties(QStringView frame);
