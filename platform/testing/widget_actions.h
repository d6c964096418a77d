#pragma once

// Test helper: a click as a user makes it.

#include <QTest>
#include <QWidget>

namespace kv::test {

// A left click in the middle of the widget.
inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

} // namespace kv::test
