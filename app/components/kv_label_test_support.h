#pragma once

// Test helper: what the labels of a widget tree say.

#include "app/components/kv_label.h"
#include "platform/testing/widget_actions.h"

#include <QStringList>
#include <QWidget>

namespace kv::test {

// The texts of the labels under root that show when root shows, in creation order.
inline QStringList visibleLabelTexts(QWidget* root) { return visibleTexts<KvLabel>(root); }

} // namespace kv::test
