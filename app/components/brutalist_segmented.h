#pragma once

#include "app/components/brutalist_option.h"
#include "app/design_system/kv_widget.h"

#include <QList>

namespace kv {

class KvButtonBase;

// Equal-width segments in one bordered row of the template sheets. The selected segment is filled
// with the accent. A tap (or Space/Enter, or the arrow keys between segments) emits changed()
// with the segment's value; the owner sets the selection. Locked: drawn at 55 %, no taps.
class BrutalistSegmented : public KvWidget {
    Q_OBJECT
public:
    BrutalistSegmented(QList<BrutalistOption> options, QString selected, QWidget* parent = nullptr);
    void setSelected(const QString& value);
    QString selected() const { return selected_; }
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    const QList<BrutalistOption>& options() const { return options_; }
    QList<KvButtonBase*> segments() const { return segments_; }
    // The segment of a value, or none.
    KvButtonBase* segment(const QString& value) const;
    QSize sizeHint() const override;

signals:
    void changed(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<BrutalistOption> options_;
    QString selected_;
    bool locked_ = false;
    QList<KvButtonBase*> segments_;
};

} // namespace kv
