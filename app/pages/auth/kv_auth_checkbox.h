#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

class PhoneMinTapTarget;
class KvTileButton;

// The sign-in forms' square check box. It does not flip itself: a tap (or Space / Enter while
// focused) emits changed() with the negated value, and the page sets the value it keeps.
class KvAuthCheckbox : public KvWidget {
    Q_OBJECT
public:
    explicit KvAuthCheckbox(bool value = false, int boxSize = 14, QWidget* parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool value);
    int boxSize() const { return boxSize_; }
    PhoneMinTapTarget* target() const { return target_; }
    QWidget* box() const;

signals:
    void changed(bool value);

private:
    void toggle();
    bool value_;
    int boxSize_;
    KvTileButton* box_;
    PhoneMinTapTarget* target_;
};

} // namespace kv
