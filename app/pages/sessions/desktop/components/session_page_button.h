#pragma once

#include "app/components/kv_button.h"

#include <QColor>

namespace kv {

// The session pages' square 40-high buttons: primary is filled with the page accent, secondary is
// outlined and tinted under the pointer. The label is set in the page's mono capitals; the object
// name is the label.
KvButtonLook sessionPageButtonLook(bool primary, QColor accent);
KvButton* sessionPageButton(const QString& label, bool primary, QColor accent, QWidget* parent = nullptr);

} // namespace kv
