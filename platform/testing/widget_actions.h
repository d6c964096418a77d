#pragma once

// Test helpers: a click as a user makes it, and the texts a widget tree shows.

#include <QStringList>
#include <QTest>
#include <QWidget>

namespace kv::test {

// A left click in the middle of the widget.
inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The texts of the T widgets under root that show when root shows, in creation order.
template <typename T>
QStringList visibleTexts(QWidget* root) {
    QStringList out;
    for (T* w : root->findChildren<T*>())
        if (w->isVisibleTo(root)) out << w->text();
    return out;
}

} // namespace kv::test
