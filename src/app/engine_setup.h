#pragma once

#include <thread>

class QQmlEngine;
class QGuiApplication;

// Font and style shared by the application, its tests and the screenshot tool. The font's faces
// follow the ones the system has, which fills the font database.
void setupApplicationLook(QGuiApplication &app);
// Opens the application font, regular and bold, on a thread of its own while the rest of
// start-up goes on, so the faces are matched by the time the first page lays out its text.
// Joined when the returned thread goes.
std::jthread warmUpFonts();
// Import paths for the application's QML module.
void setupEngine(QQmlEngine &engine);
