#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

class BrutalistCheckbox;
class KvLabel;

// A bordered row with a check box, a title and a line under it. On: an accent border, a 6 % accent
// fill and a checked box. A tap anywhere on the row, or on its box, or Space/Enter with focus,
// emits changed() with the negated value once; the owner sets the new value.
class BrutalistToggleRow : public KvButtonBase {
    Q_OBJECT
public:
    BrutalistToggleRow(const QString& title, const QString& subtitle, bool value = false, QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return value_; }
    BrutalistCheckbox* checkbox() const { return box_; }
    QString title() const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

signals:
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool value_;
    BrutalistCheckbox* box_;
    KvLabel* title_;
    KvLabel* subtitle_;
};

} // namespace kv
