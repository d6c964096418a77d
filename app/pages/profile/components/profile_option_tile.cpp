#include "app/pages/profile/components/profile_option_tile.h"

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace kv {

namespace {

// Lays the tiles out left to right, wrapping onto further rows, 8 apart.
class OptionFlowLayout : public QLayout {
public:
    explicit OptionFlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~OptionFlowLayout() override { qDeleteAll(items_); }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* i : items_) s = s.expandedTo(i->sizeHint());
        return s;
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        arrange(r, true);
    }

private:
    int arrange(const QRect& r, bool apply) const {
        int x = r.x(), y = r.y(), rowHeight = 0;
        for (QLayoutItem* i : items_) {
            const QSize s = i->sizeHint();
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += rowHeight + 8;
                rowHeight = 0;
            }
            if (apply) i->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + 8;
            rowHeight = qMax(rowHeight, s.height());
        }
        return y + rowHeight - r.y();
    }
    QList<QLayoutItem*> items_;
};

} // namespace

ProfileOptionTile::ProfileOptionTile(const QString& label, KvIcon icon, bool amber, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(std::move(icon)), amber_(amber), fill_(new KvColorAnim(this, 120)),
      border_(new KvColorAnim(this, 120)) {
    setAccessibleName(label);
    trackHover(0);
    setFixedSize(sizeHint());
}

QSize ProfileOptionTile::sizeHint() const {
    if (!icon_.isNull()) return {130, 72};
    const QFontMetricsF m(fontFor(KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 0.8})));
    return {qCeil(m.horizontalAdvance(label_)) + 28, 34};
}

void ProfileOptionTile::setSelected(bool selected) {
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QColor ProfileOptionTile::tone() const { return amber_ ? tokens().amber : tokens().accent; }

QColor ProfileOptionTile::targetFill() const {
    if (selected_) return withOpacity(tone(), 0.1);
    if (hovered()) return tokens().background;
    return Qt::transparent;
}

QColor ProfileOptionTile::targetBorder() const { return selected_ || hovered() ? tone() : tokens().lineStrong; }
QColor ProfileOptionTile::fillColor() const { return fill_->current(); }
QColor ProfileOptionTile::borderColor() const { return border_->current(); }

void ProfileOptionTile::keyPressEvent(QKeyEvent* e) {
    // Arrows go to the row, which moves the focus.
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        e->ignore();
        return;
    }
    KvButtonBase::keyPressEvent(e);
}

void ProfileOptionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 6, fill_->value(targetFill()), border_->value(targetBorder()));
    const QColor content = selected_ ? tokens().readable(tone(), mixColor(tokens().surface, tone(), 0.2)) : tokens().ink;
    const TextStyle style = KvTheme::sansStyle({.fontSize = 12, .fontWeight = selected_ ? 800 : 600, .letterSpacing = 0.8});
    p.setFont(fontFor(style));
    p.setPen(content);
    if (icon_.isNull()) {
        p.drawText(rect(), Qt::AlignCenter, label_);
    } else {
        paintKvIcon(p, QRectF(0, 12, width(), 26), icon_, 24, content);
        p.drawText(QRectF(0, 42, width(), 20), Qt::AlignCenter, label_);
    }
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
}

ProfileOptionRow::ProfileOptionRow(QWidget* parent) : QWidget(parent) {
    new OptionFlowLayout(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ProfileOptionRow::add(ProfileOptionTile* tile) {
    tile->setParent(this);
    layout()->addWidget(tile);
    tiles_.push_back(tile);
}

void ProfileOptionRow::keyPressEvent(QKeyEvent* e) {
    // The arrow keys a tile passes on move the focus along the row.
    const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up ? -1 : e->key() == Qt::Key_Right || e->key() == Qt::Key_Down ? 1 : 0;
    const auto at = std::find(tiles_.begin(), tiles_.end(), focusWidget());
    if (step == 0 || at == tiles_.end()) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int next = int(at - tiles_.begin()) + step;
    if (next >= 0 && next < int(tiles_.size())) tiles_[size_t(next)]->setFocus(Qt::TabFocusReason);
    e->accept();
}

void ProfileOptionRow::select(int index) {
    for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelected(int(i) == index);
}

} // namespace kv
