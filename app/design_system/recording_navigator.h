#pragma once
// Test helper: a navigator that records where a screen goes.

#include "app/design_system/kv_navigator.h"

#include <QStringList>

namespace kv::test {

class RecordingNavigator final : public KvNavigator {
public:
    void go(const QString& location) override { went << location; }
    void push(const QString& location) override { pushed << location; }
    bool canPop() const override { return false; }
    void pop() override {}
    QStringList went, pushed;
};

} // namespace kv::test
