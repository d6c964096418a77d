#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// A key-metric card: an icon box and label, the value, and a subtitle in capitals. The border
// turns brand red while the pointer is over it; a click does nothing.
class MetricCard : public KvWidget {
    Q_OBJECT
public:
    MetricCard(KvIcon icon, QString label, QString value, QString subtitle, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString value() const { return value_; }
    // The subtitle as shown (upper case).
    QString subtitle() const { return subtitle_.toUpper(); }
    // Quarter of (window width - 816) from 1,024 wide, else half of (window width - 64); 120..200.
    static int widthFor(double windowWidth);
    // What the label, the value and the subtitle need side to side with the card's insets.
    int contentWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    KvIcon icon_;
    QString label_, value_, subtitle_;
};

} // namespace kv
