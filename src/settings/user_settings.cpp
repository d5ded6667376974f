#include "settings/user_settings.h"

void UserSettings::applyRecord(const QJsonObject &record) {
    const auto notifications = record.value(QLatin1String("notifications"));
    const auto keyCode = record.value(QLatin1String("pttKeyCode"));
    const auto enabled = record.value(QLatin1String("pttEnabled"));
    notificationsEnabled =
        notifications.isUndefined() || notifications.isNull() ? true : notifications.toBool();
    if (keyCode.isDouble())
        pttKeyCode = static_cast<int>(keyCode.toDouble()); // truncates toward zero
    else
        pttKeyCode.reset();
    pttEnabled = enabled.isBool() && enabled.toBool();
    emit changed();
}
