#include "app/components/brutalist_chip_group.h"

#include "app/components/brutalist_style.h"
#include "app/components/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {

constexpr int kChipHeight = 34;
constexpr double kChipLockedOpacity = 0.55;

// One chip: selected, a 2-pixel accent border on a 12 % accent fill with an accent label; else a
// 1-pixel border in the border colour (the accent under the pointer).
class BrutalistChipPiece : public KvButtonBase {
public:
    BrutalistChipPiece(const BrutalistOption& option, BrutalistChipGroup* owner) : KvButtonBase(owner), option_(option), owner_(owner) {
        setObjectName(option.value);
        setAccessibleName(option.label);
        setFixedHeight(kChipHeight);
        trackHover(BrutalistStyle::kButtonMs);
    }
    QSize sizeHint() const override {
        const double w = KvText::measure(BrutalistStyle::buttonStyle(), option_.label, KvText::kUnbounded, {.textScale = textScale()}).width();
        return QSize(int(std::ceil(w)) + 28, kChipHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (owner_->isLocked()) p.setOpacity(kChipLockedOpacity);
        const KvTokens& t = tokens();
        const QColor accent = BrutalistStyle::accent();
        const bool selected = owner_->selected() == option_.value;
        const double hover = isActive() ? hoverValue() : 0;
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor ink;
        if (selected) {
            KvPaint::box(p, r, BrutalistStyle::kRadius, withOpacity(accent, 0.12), accent, 2);
            ink = t.readable(accent, mixColor(t.surface, accent, 0.12));
        } else {
            KvPaint::box(p, r, BrutalistStyle::kRadius, Qt::transparent, mixColor(KorvaneTheme::getBorderColor(this), accent, hover), 1);
            ink = mixColor(t.ink, t.readable(accent, t.surface), hover);
        }
        KvText::draw(p, QRectF(rect()).adjusted(8, 0, -8, 0), BrutalistStyle::buttonStyle().copyWith({.color = ink}), option_.label,
                     {.alignment = Qt::AlignCenter, .ellipsis = true, .textScale = textScale()});
        if (hasFocus() && keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), BrutalistStyle::kRadius, accent);
    }

private:
    BrutalistOption option_;
    BrutalistChipGroup* owner_;
};

} // namespace

BrutalistChipGroup::BrutalistChipGroup(QList<BrutalistOption> options, QString selected, QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), selected_(std::move(selected)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* flow = new KvFlowLayout(this, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const BrutalistOption& option : options_) {
        auto* piece = new BrutalistChipPiece(option, this);
        piece->installEventFilter(this);
        const QString value = option.value;
        connect(piece, &KvButtonBase::tapped, this, [this, value] { emit changed(value); });
        flow->addWidget(piece);
        chips_ << piece;
    }
}

void BrutalistChipGroup::setSelected(const QString& value) {
    selected_ = value;
    for (KvButtonBase* c : chips_) c->update();
}

void BrutalistChipGroup::setLocked(bool locked) {
    locked_ = locked;
    for (KvButtonBase* c : chips_) c->setActive(!locked);
}

KvButtonBase* BrutalistChipGroup::chip(const QString& value) const {
    for (qsizetype i = 0; i < options_.size(); ++i)
        if (options_[i].value == value) return chips_[i];
    return nullptr;
}

int BrutalistChipGroup::heightForWidth(int w) const { return layout()->heightForWidth(w); }

bool BrutalistChipGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !locked_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const qsizetype at = chips_.indexOf(static_cast<KvButtonBase*>(watched));
        const int step = (key == Qt::Key_Left || key == Qt::Key_Up) ? -1 : (key == Qt::Key_Right || key == Qt::Key_Down) ? 1 : 0;
        if (at >= 0 && step != 0) {
            const qsizetype to = at + step;
            if (to >= 0 && to < chips_.size()) {
                chips_[to]->setFocus(Qt::TabFocusReason);
                emit changed(options_[to].value);
            }
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
