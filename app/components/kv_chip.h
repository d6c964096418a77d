#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/kv_design_enums.h"

namespace kv {

// A small status label in a tone; upper-cased, in the mono face.
class KvChip : public KvWidget {
    Q_OBJECT
public:
    KvChip(const QString& label, KvChipTone tone = KvChipTone::defaultTone, bool filled = false, QWidget* parent = nullptr);
    QString shownLabel() const { return label_.toUpper(); }
    QColor textColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvChipTone tone_;
    bool filled_;
};

} // namespace kv
