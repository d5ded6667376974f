#pragma once

#include "platform/window_facility.h"

// A window that exists only as its prevent-close flag: every move completes at once.
class FlagWindowFacility final : public WindowFacility {
public:
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> setPreventClose(bool prevent) override {
        prevented = prevent;
        co_return;
    }
    bool preventClose() const override { return prevented; }
    QCoro::Task<> close() override { co_return; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> minimize() override { co_return; }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> focus() override { co_return; }

    bool prevented = true;
};
