#pragma once

#include "app/design_system/kv_icon.h"

#include <QColor>
#include <QIcon>

namespace kv {

// A 16-point menu icon in one colour, drawn at twice the resolution (kv_icon.cpp).
QIcon kvMenuIcon(const KvIcon& icon, const QColor& color);

} // namespace kv
