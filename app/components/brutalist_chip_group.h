#pragma once

#include "app/components/brutalist_option.h"
#include "app/design_system/kv_widget.h"

#include <QList>

namespace kv {

class KvButtonBase;

// Wrapping chips of the template sheets (8 pixels apart). The selected chip has a 2-pixel accent
// border, a 12 % accent fill and an accent label; a value that matches no chip selects none. A tap
// (or Space/Enter, or the arrow keys between chips) emits changed() with the chip's value; the
// owner sets the selection. Locked: drawn at 55 %, no taps.
class BrutalistChipGroup : public KvWidget {
    Q_OBJECT
public:
    BrutalistChipGroup(QList<BrutalistOption> options, QString selected, QWidget* parent = nullptr);
    void setSelected(const QString& value);
    QString selected() const { return selected_; }
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    const QList<BrutalistOption>& options() const { return options_; }
    QList<KvButtonBase*> chips() const { return chips_; }
    // The chip of a value, or none.
    KvButtonBase* chip(const QString& value) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

signals:
    void changed(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<BrutalistOption> options_;
    QString selected_;
    bool locked_ = false;
    QList<KvButtonBase*> chips_;
};

} // namespace kv
