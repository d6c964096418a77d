#include "app/components/kv_dialog.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

const TextStyle kFooterLabel = KvTheme::sans(11, 800, {}, 1.0, 1.32);

// A one-pixel rule in the line token.
class Rule : public KvWidget {
public:
    explicit Rule(QWidget* parent = nullptr) : KvWidget(parent) { setFixedHeight(1); setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};

// The sheet's drag handle: a 36 × 4 bar in lineStrong, 10 below the top and 4 above the title.
class DragHandle : public KvWidget {
public:
    explicit DragHandle(QWidget* parent = nullptr) : KvWidget(parent) { setFixedHeight(18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().lineStrong);
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 10, 36, 4), 2, 2);
    }
};

} // namespace

KvDialogFooterButton::KvDialogFooterButton(const KvDialogAction& action, bool primary, QWidget* parent)
    : KvButtonBase(parent), action_(action), primary_(primary), spinner_(new KvSpinner(14, 2, this)),
      fill_(new KvColorAnim(this, 120)), border_(new KvColorAnim(this, 120)) {
    setAccessibleName(action.label);
    spinner_->hide();
    setOnPressed(action.onPressed);
}

void KvDialogFooterButton::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy && primary_);
    syncEnabled();
    updateGeometry();
}

QColor KvDialogFooterButton::fillColor() const {
    const KvTokens& t = tokens();
    if (primary_) {
        if (!isActive()) return t.lineStrong;
        const QColor base = action_.destructive ? t.red : t.accent;
        return hovered() ? withOpacity(base, 0.9) : base;
    }
    return isActive() && hovered() ? t.surface : t.background;
}

QColor KvDialogFooterButton::borderColor() const {
    const KvTokens& t = tokens();
    if (primary_) return Qt::transparent;
    if (!isActive()) return t.line;
    return hovered() ? t.accent : t.lineStrong;
}

QColor KvDialogFooterButton::contentColor() const {
    const KvTokens& t = tokens();
    if (primary_) return isActive() ? argb(0xFFFFFFFF) : t.inkSubtle;
    return isActive() ? t.ink : t.inkSubtle;
}

QSize KvDialogFooterButton::sizeHint() const {
    const QSizeF s = KvText::measure(kFooterLabel, action_.label, KvText::kUnbounded, {.textScale = textScale()});
    const double w = busy_ && primary_ ? std::max(14.0, s.width()) : s.width();
    return QSize(int(std::ceil(w + 32)), int(std::ceil(std::max(s.height(), busy_ && primary_ ? 14.0 : 0.0) + 18)));
}

void KvDialogFooterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    KvPaint::box(p, r, 6, fill_->value(fillColor()), border_->value(borderColor()));
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, tokens().accent);
    if (busy_ && primary_) {
        spinner_->setColor(contentColor());
        spinner_->move((width() - 14) / 2, (height() - 14) / 2);
        return;
    }
    KvText::draw(p, r, kFooterLabel.copyWith({.color = contentColor()}), action_.label,
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

KvDialogCloseButton::KvDialogCloseButton(QWidget* parent) : KvButtonBase(parent) {
    setAccessibleName(QStringLiteral("Close"));
    setOnPressed([this] {
        if (OverlayHost* host = OverlayHost::find(this)) host->maybePop();
    });
}

void KvDialogCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 6, t.accent);
    paintKvIcon(p, rect(), KvIcon::material(MaterialIcons::close), 16, hovered() ? t.ink : t.inkMuted);
}

KvDialog::KvDialog(const QString& title, QWidget* child, Options options, QWidget* parent)
    : KvWidget(parent), title_(title), options_(std::move(options)), close_(new KvDialogCloseButton(this)) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(options_.sheet ? 0 : 1, options_.sheet ? 1 : 1, options_.sheet ? 0 : 1, options_.sheet ? 0 : 1);
    column->setSpacing(0);
    if (options_.sheet) column->addWidget(new DragHandle(this));

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(20, 14, 8, 14);
    strip->setSpacing(0);
    auto* titleLabel = new KvLabel(shownTitle(), KvTheme::sans(13, 800, {}, 1.0, 1.82), KvColor::ink, this);
    titleLabel->setEllipsis(true);
    strip->addWidget(titleLabel, 1, Qt::AlignVCenter);
    strip->addWidget(close_, 0, Qt::AlignVCenter);
    // The close button is 36 high; the strip keeps its padding around the title line.
    strip->setContentsMargins(20, 14 - 12, 8, 14 - 12);
    column->addLayout(strip);
    column->addWidget(new Rule(this));

    auto* area = new KvScrollArea(child, Qt::Vertical, this);
    column->addWidget(area, 1);

    if (options_.primary || options_.secondary) {
        column->addWidget(new Rule(this));
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(20, 14, 20, 14);
        footer->setSpacing(0);
        footer->addStretch(1);
        if (options_.secondary) {
            secondaryButton_ = new KvDialogFooterButton(*options_.secondary, false, this);
            footer->addWidget(secondaryButton_);
            if (options_.primary) footer->addSpacing(10);
        }
        if (options_.primary) {
            primaryButton_ = new KvDialogFooterButton(*options_.primary, true, this);
            footer->addWidget(primaryButton_);
        }
        column->addLayout(footer);
    }
    setBusy(options_.busy);
}

QWidget* KvDialog::body(QWidget* content) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(20, 18, 20, 18);
    l->setSpacing(0);
    l->addWidget(content);
    l->addStretch(1);
    return w;
}

void KvDialog::setBusy(bool busy) {
    options_.busy = busy;
    if (primaryButton_) primaryButton_->setBusy(busy);
    if (secondaryButton_) secondaryButton_->setBusy(busy);
}

KvDialog::SheetBounds KvDialog::sheetBounds(double windowHeight, double keyboardHeight, bool fullHeight) {
    const double max = 0.9 * windowHeight;
    const double min = fullHeight ? std::max(0.0, 0.9 * windowHeight - keyboardHeight) : 0.0;
    return {std::min(min, max), max};
}

OverlayRoute* KvDialog::makeRoute(const QWidget* context) {
    RouteStyle s;
    if (options_.sheet) {
        s.kind = RouteStyle::Kind::sheet;
        s.maxHeightFactor = 0.9;
        s.minHeightFactor = options_.fullHeight ? 0.9 : 0;
        s.dragDismissible = true;
        s.enterMs = 250;
    } else {
        s.kind = RouteStyle::Kind::dialog;
        s.insets = QMargins(40, 32, 40, 32);
        s.fixedWidth = options_.width;
    }
    (void)context;
    return new OverlayRoute(this, s);
}

void KvDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    if (options_.sheet) {
        const QPainterPath path = KvPaint::roundedPath(rect(), 8, 0);
        p.fillPath(path, t.surface);
        p.save();
        p.setClipRect(QRectF(0, 0, width(), 9));
        p.strokePath(KvPaint::roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 8), 8, 0), QPen(t.lineStrong, 1));
        p.restore();
        return;
    }
    KvPaint::box(p, rect(), 8, t.surface, t.lineStrong);
}

} // namespace kv
