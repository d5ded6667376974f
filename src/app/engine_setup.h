#pragma once

class QQmlEngine;
class QGuiApplication;

// Font and style shared by the application, its tests and the screenshot tool.
void setupApplicationLook(QGuiApplication &app);
// Import paths for the application's QML module.
void setupEngine(QQmlEngine &engine);

class UserSettings;
// Binds push-to-talk to this platform's global key watcher and to the key `settings` hold.
void setupPushToTalk(UserSettings &settings);
