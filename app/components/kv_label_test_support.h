#pragma once

// Test helper: what the labels of a widget tree say.

#include "app/components/kv_label.h"

#include <QStringList>
#include <QWidget>

namespace kv::test {

// The texts of the labels under root that show when root shows, in creation order.
inline QStringList visibleLabelTexts(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<KvLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

} // namespace kv::test
