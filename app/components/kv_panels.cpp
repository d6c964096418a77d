/*
 * Provides the building blocks of a page: a scrolling panel, titled cards, a two-column layout,
 * info rows, metric tiles and grids, a pagination bar, a status view and tappable controls. The
 * composed widgets create their child labels once in the constructor, while the painted ones read
 * the theme tokens at paint time. Child widgets from the caller are placed into these layouts, and
 * taps go out through std::function callbacks that are held here or passed on to buttons. The
 * widgets have no setters for their data, so showing other data means making a new widget.
 */
#include "app/components/kv_panels.h"

#include "app/components/kv_buttons.h"
#include "app/components/kv_chips.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

class PanelRule : public KvWidget {
public:
    explicit PanelRule(QWidget* parent = nullptr) : KvWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().line); }
};

KvLabel* wrapLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setMaxLines(0);
    return l;
}

} // namespace

// KvPanel

KvPanel::KvPanel(const QString& title, std::optional<QString> subtitle, QList<QWidget*> sections, QWidget* parent)
    : KvWidget(parent), content_(new QWidget) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QVBoxLayout(content_);
    column_->setSpacing(0);
    column_->addWidget(wrapLabel(title, KvTheme::sans(26, 900, {}, 1.1, -0.52), KvColor::ink, content_));
    if (subtitle) {
        column_->addSpacing(6);
        column_->addWidget(wrapLabel(*subtitle, KvTheme::sans(13, {}, {}, 1.4), KvColor::inkMuted, content_));
    }
    column_->addSpacing(20);
    column_->addWidget(new PanelRule(content_));
    column_->addSpacing(20);
    // The gap goes before each section but the first, so three sections get two gaps of 16, and an
    // empty list adds nothing. addWidget makes the sections children of content_.
    for (int i = 0; i < sections.size(); ++i) {
        if (i > 0) column_->addSpacing(16);
        column_->addWidget(sections[i]);
    }
    column_->addStretch(1);
    outer->addWidget(new KvScrollArea(content_, Qt::Vertical, this));
    applyInsets();
}

int KvPanel::sideInset() const { return displayWidth(this) >= 600 ? 28 : 16; }

// Only the sides vary; 28 above and 32 below are fixed. It needs column_, so the constructor calls
// it after the layout exists; resize and show call it again because the display width may have
// changed since.
void KvPanel::applyInsets() {
    const int side = sideInset();
    column_->setContentsMargins(side, 28, side, 32);
}

void KvPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void KvPanel::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    applyInsets();
}

void KvPanel::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    applyInsets();
}

// KvSection

KvSection::KvSection(const QString& title, QWidget* child, QWidget* trailing, QWidget* parent) : KvWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // One pixel on each side is left for the border drawn by paintEvent; with the inner margin of
    // 19, the title and body start 20 pixels from the left edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(19, 13, 13, 14);
    auto* t = new KvLabel(title.toUpper(), KvTheme::sans(11, 800, {}, 1.0, 1.98), KvColor::inkSubtle, this);
    t->setEllipsis(true);
    strip->addWidget(t, 1, Qt::AlignVCenter);
    if (trailing) strip->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(strip);
    column->addWidget(new PanelRule(this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(19, 18, 19, 19);
    if (child) body->addWidget(child);
    column->addLayout(body);
    KvPaint::castCardShadow(this, 8);
}

void KvSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 8, tokens().surface, tokens().line);
}

// KvSectionCard

KvSectionCard::KvSectionCard(const QString& title, int count, QWidget* action, QWidget* body, QMargins margin, QWidget* parent)
    : KvWidget(parent), margin_(margin) {
    auto* column = new QVBoxLayout(this);
    // The outer margin is part of the widget, and the extra pixel makes room for the border. The
    // default margin of 18, 14, 18, 18 becomes 19, 15, 19, 19.
    column->setContentsMargins(margin + QMargins(1, 1, 1, 1));
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(19, 13, 15, 14);
    header->setSpacing(0);
    header->addWidget(new KvLabel(title, KvTheme::sans(16, 700, {}, 1.0, -0.16), KvColor::ink, this), 0, Qt::AlignVCenter);
    header->addSpacing(10);
    auto countStyle = KvTheme::sans(12, 700, {}, 1.0, 0.96).copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    header->addWidget(new KvLabel(QString::number(count), countStyle, KvColor::inkSubtle, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    if (action) header->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new PanelRule(this));
    if (body) column->addWidget(body, 1);
}

void KvSectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The card is drawn inside margin_, which leaves room around it for the shadow within the
    // widget's own bounds. With the default margin, a 400 by 300 widget draws a card of 364 by 268
    // at 18, 14. The shadow goes first so that the box is painted over it.
    const QRectF card = QRectF(rect()).marginsRemoved(margin_);
    KvPaint::shadows(p, card, 8, KvShape::cardShadow(tokens()));
    KvPaint::box(p, card, 8, tokens().surface, tokens().line);
}

// KvTwoColumn

KvTwoColumnLayout::KvTwoColumnLayout(QWidget* parent, double breakpoint, double gap) : QLayout(parent), breakpoint_(breakpoint), gap_(gap) {
    setContentsMargins(0, 0, 0, 0);
}
// The layout owns its items. takeAt drops an item from the list and so hands it to the caller, who
// must then delete it. Deleting a widget's layout item does not delete the widget.
KvTwoColumnLayout::~KvTwoColumnLayout() { qDeleteAll(items_); }
void KvTwoColumnLayout::addItem(QLayoutItem* item) { items_ << item; }

QSize KvTwoColumnLayout::sizeHint() const {
    QSize s;
    for (QLayoutItem* i : items_) s = QSize(std::max(s.width(), i->sizeHint().width()), s.height() + i->sizeHint().height());
    return s + QSize(0, items_.size() > 1 ? int(gap_) : 0);
}

QSize KvTwoColumnLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    return s;
}

// Wrapping content reports a height for each width; other items use their size hint, whatever the
// width. heightForWidth and setGeometry both go through here, so the height asked for and the
// height given agree.
int KvTwoColumnLayout::itemHeight(QLayoutItem* item, int w) const {
    return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
}

// Reads at most the first two items, as setGeometry does, so a third would get no space. Take item
// heights of 100 and 60 at either width, a gap of 16 and a breakpoint of 800: a width of 800 gives
// half = 392 and a height of 100, while 799 stacks to 100 + 16 + 60 = 176.
int KvTwoColumnLayout::heightForWidth(int w) const {
    if (items_.size() < 2) return items_.isEmpty() ? 0 : itemHeight(items_[0], w);
    if (sideBySide(w)) {
        const int half = int((w - gap_) / 2);
        return std::max(itemHeight(items_[0], half), itemHeight(items_[1], half));
    }
    return itemHeight(items_[0], w) + int(gap_) + itemHeight(items_[1], w);
}

void KvTwoColumnLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    if (items_.isEmpty()) return;
    if (items_.size() == 1) {
        items_[0]->setGeometry(r);
        return;
    }
    if (sideBySide(r.width())) {
        // half stays fractional here and is truncated at each use. At a width of 801 with a gap of
        // 16 it is 392.5, so both items are 392 wide, as in heightForWidth, and the second starts
        // at 408 when r.x() is 0, which leaves one pixel free at the right.
        const double half = (r.width() - gap_) / 2;
        items_[0]->setGeometry(QRect(r.x(), r.y(), int(half), itemHeight(items_[0], int(half))));
        items_[1]->setGeometry(QRect(int(r.x() + half + gap_), r.y(), int(half), itemHeight(items_[1], int(half))));
    } else {
        const int h0 = itemHeight(items_[0], r.width());
        items_[0]->setGeometry(QRect(r.x(), r.y(), r.width(), h0));
        items_[1]->setGeometry(QRect(r.x(), r.y() + h0 + int(gap_), r.width(), itemHeight(items_[1], r.width())));
    }
}

KvTwoColumn::KvTwoColumn(QWidget* first, QWidget* second, double breakpoint, double gap, QWidget* parent)
    : QWidget(parent), layout_(new KvTwoColumnLayout(this, breakpoint, gap)) {
    layout_->addWidget(first);
    layout_->addWidget(second);
    // Marks the height as depending on the width, in line with the layout, so that a parent layout
    // can ask for the height at the width it gives.
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

bool KvTwoColumn::isSideBySide() const { return layout_->sideBySide(width()); }

// KvInfoRow

KvInfoRow::KvInfoRow(const QString& label, const QString& value, QWidget* parent) : KvWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    auto* l = wrapLabel(label.toUpper(), KvTheme::sans(10, 700, {}, 1.4, 1.4), KvColor::inkSubtle, this);
    // A fixed label width lines up the values of rows stacked above each other, and top alignment
    // keeps the label beside the first line of a wrapped value.
    l->setFixedWidth(140);
    row->addWidget(l, 0, Qt::AlignTop);
    // The dash for an empty value also takes the quieter colour. shownValue reads the label's
    // text, so it returns the dash then, not an empty string.
    value_ = wrapLabel(value.isEmpty() ? QStringLiteral("\u2014") : value, KvTheme::sans(13, {}, {}, 1.4),
                       value.isEmpty() ? KvColor::inkSubtle : KvColor::ink, this);
    row->addWidget(value_, 1, Qt::AlignTop);
}

QString KvInfoRow::shownValue() const { return value_->text(); }

// KvActionTile

KvActionTile::KvActionTile(const QString& label, KvIcon icon, std::function<void()> onTap, QWidget* parent)
    : KvWidget(parent), label_(label), icon_(icon), onTap_(std::move(onTap)) {
    setAccessibleName(label);
    trackHover(120);
    setClickable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KvActionTile::sizeHint() const {
    // The style and text scale must match those paintEvent draws with, or the label no longer
    // fits. The width is 14 left, 14 icon, 8 gap, the text and 14 right: a text 60.3 wide gives
    // 110.3, rounded up to 111.
    const QSizeF s = KvText::measure(KvTheme::sans(12, 700, {}, 1.0), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(14 + 14 + 8 + s.width() + 14)), int(std::ceil(24 + std::max(14.0, s.height()))));
}

void KvActionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double h = hoverValue();
    // h blends the resting colours into the hover ones, while the label keeps the ink colour. The
    // text starts at 36, the 14 + 14 + 8 counted in sizeHint.
    KvPaint::box(p, rect(), 6, mixColor(t.surface, t.background, h), mixColor(t.lineStrong, t.accent, h));
    paintKvIcon(p, QRectF(14, (height() - 14) / 2.0, 14, 14), icon_, 14, mixColor(t.ink, t.accent, h));
    KvText::draw(p, QRectF(36, 0, width() - 36, height()), KvTheme::sans(12, 700, t.ink, 1.0), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
}

void KvActionTile::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that got the press, so the position check lets the user
    // cancel a tap by dragging off the tile.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// KvOptionRow

KvOptionRow::KvOptionRow(const QString& title, std::optional<QString> description, bool current, std::function<void()> onTap,
                         std::optional<KvColor> titleColor, QWidget* parent)
    : KvWidget(parent), onTap_(std::move(onTap)) {
    setAccessibleName(title);
    trackHover(0);
    setClickable(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 8, 11);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(wrapLabel(title, KvTheme::sans(13, current ? 700 : 500), titleColor.value_or(KvColor::ink), this));
    if (description) texts->addWidget(wrapLabel(*description, KvTheme::sans(11), KvColor::inkSubtle, this));
    row->addLayout(texts, 1);
    if (current) {
        chip_ = new KvChip(QStringLiteral("CURRENT"), KvChipTone::defaultTone, false, this);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
}

bool KvOptionRow::hasCurrentChip() const { return chip_ != nullptr; }

void KvOptionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    if (down_) p.fillRect(rect(), withOpacity(t.ink, 0.08));
    else if (hovered()) p.fillRect(rect(), withOpacity(t.ink, 0.04));
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

void KvOptionRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        down_ = true;
        update();
    }
}

void KvOptionRow::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left press sets down_, so a release without one is ignored. The flag is cleared even
    // when the pointer has left the row, which ends the pressed look, and the callback runs last,
    // after the row's own state is up to date.
    if (!down_) return;
    down_ = false;
    update();
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// KvOverline

KvOverline::KvOverline(const QString& text, std::optional<KvColor> color, QWidget* parent)
    : KvLabel(text.toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.8, .height = 1.0}),
              color.value_or(KvColor::inkSubtle), parent) {}

// KvMetricTile

KvMetricTile::KvMetricTile(const QString& label, const QString& value, Options options, QWidget* parent)
    : KvWidget(parent), options_(options) {
    setAccessibleName(label + QStringLiteral(": ") + value + (options.unit ? QLatin1Char(' ') + *options.unit : QString()));
    const bool c = options.compact;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(c ? 14 : 18, c ? 12 : 16, c ? 14 : 18, c ? 12 : 16);
    column->setSpacing(0);
    column->addWidget(new KvLabel(label.toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.2, .height = 1.0}),
                                  KvColor::inkSubtle, this));
    column->addSpacing(6);
    const double size = c ? 22 : 30;
    const TextStyle valueStyle = KvTheme::sansStyle({.fontSize = size, .fontWeight = 900, .letterSpacing = size * -0.02, .height = 1.0,
                                                     .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    auto* v = new KvLabel(value, valueStyle, KvColor::ink, this);
    v->setEllipsis(true);
    valueRow->addWidget(v, 0, Qt::AlignBottom);
    if (options.unit) {
        const double us = c ? 11 : 12;
        const TextStyle unitStyle = KvTheme::monoStyle({.fontSize = us, .fontWeight = 500, .letterSpacing = us * 0.05, .height = 1.0});
        auto* u = new KvLabel(*options.unit, unitStyle, KvColor::inkMuted, this);
        // Baselines meet: lift the unit by the difference of the two descents.
        const double lift = QFontMetricsF(valueStyle.font()).descent() * 1.0 - QFontMetricsF(unitStyle.font()).descent();
        u->setContentsMargins(0, 0, 0, 0);
        valueRow->addSpacing(6);
        auto* holder = new QVBoxLayout;
        // Layout margins are whole pixels, hence the rounding: 2.6 becomes 3. std::max keeps the
        // margin from going negative when the unit has the deeper descent.
        holder->setContentsMargins(0, 0, 0, std::max(0, int(std::round(lift * size / (QFontMetricsF(valueStyle.font()).height()) ))));
        holder->addStretch(1);
        holder->addWidget(u);
        valueRow->addLayout(holder);
    }
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    if (options.delta || options.note) {
        column->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        const TextStyle small = KvTheme::monoStyle({.fontSize = 10, .letterSpacing = 0.5, .height = 1.0});
        if (options.delta) {
            // Only the first character decides the colour: -3% is red, while +3%, 0% and an empty
            // text are green.
            delta_ = new KvLabel(*options.delta, small.copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
                                 options.delta->startsWith(QLatin1Char('-')) ? KvColor::red : KvColor::green, this);
            row->addWidget(delta_);
            if (options.note) row->addSpacing(8);
        }
        if (options.note) {
            note_ = new KvLabel(*options.note, small, KvColor::inkSubtle, this);
            note_->setEllipsis(true);
            row->addWidget(note_, 1);
        } else {
            row->addStretch(1);
        }
        column->addLayout(row);
    }
    column->addStretch(1);
}

void KvMetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, rect(), 8, t.surface, t.line);
    if (options_.accent) {
        p.setRenderHint(QPainter::Antialiasing);
        // The clip to the rounded outline keeps the 2 pixel accent strip from sticking out at the
        // corners. The strip is drawn after the box, so it covers the left border.
        p.setClipPath([&] {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            return path;
        }());
        p.fillRect(QRectF(0, 0, 2, height()), t.accent);
    }
}

// KvMetricGrid

KvMetricGrid::KvMetricGrid(int columns, QList<QWidget*> tiles, double spacing, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)) {
    // Guards the division and modulo below: zero or a negative count becomes one column.
    columns = std::max(1, columns);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(int(spacing));
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
    const int n = int(tiles.size());
    // Rounds up to full rows: 5 tiles in 3 columns give (5 + 2) / 3 * 3 = 6 cells, so one empty
    // widget fills the last. No tiles give 0 cells.
    const int cells = (n + columns - 1) / columns * columns;
    for (int i = 0; i < cells; ++i) {
        QWidget* w = i < n ? tiles[i] : new QWidget(this);
        QSizePolicy p = w->sizePolicy();
        // Ignored makes the grid disregard the tile's width hint, so equal column stretches give
        // equal widths even when one tile has a longer text. The rest of the tile's policy is
        // kept, including its vertical part.
        p.setHorizontalPolicy(QSizePolicy::Ignored);
        w->setSizePolicy(p);
        grid_->addWidget(w, i / columns, i % columns);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int KvMetricGrid::rowCount() const { return grid_->rowCount(); }

// KvPaginationBar

QString KvPaginationBar::labelText(int page, int pageCount, int total, const QString& noun) {
    // page counts from zero: page 0 of 3 with a total of 41 and the noun ITEM reads PAGE 1 OF 3 ·
    // 41 ITEMS. Only a total of 1 drops the S, so 0 gets it. The noun and the suffix go in by one
    // arg call, so a marker such as %5 inside the noun is not replaced.
    return QStringLiteral("PAGE %1 OF %2 \u00B7 %3 %4%5").arg(page + 1).arg(pageCount).arg(total).arg(noun, total == 1 ? QString() : QStringLiteral("S"));
}

KvPaginationBar::KvPaginationBar(int page, int pageCount, int total, const QString& noun, std::function<void()> onPrevious,
                                 std::function<void()> onNext, QWidget* parent)
    : KvWidget(parent), prev_(new KvSecondaryButton(QStringLiteral("PREV"), std::move(onPrevious), {}, true, this)),
      next_(new KvSecondaryButton(QStringLiteral("NEXT"), std::move(onNext), {}, true, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 11, 16, 10);
    row->addWidget(prev_);
    row->addStretch(1);
    row->addWidget(new KvLabel(labelText(page, pageCount, total, noun), KvTheme::sans(10, {}, {}, {}, 0.48), KvColor::inkMuted, this));
    row->addStretch(1);
    row->addWidget(next_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KvPaginationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(0, 0, width(), 1), tokens().line);
}

// KvStatusView

KvStatusView::Options KvStatusView::loadingOptions() {
    Options o;
    o.icon = KvIcon::material(MaterialIcons::hourglassEmpty);
    o.loading = true;
    return o;
}

KvStatusView::KvStatusView(Options options, QWidget* parent) : KvWidget(parent), options_(std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
    if (options_.loading) {
        outer->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new KvSpinner(28, 2.5, this);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        if (!options_.message.isEmpty()) {
            column->addSpacing(12);
            column->addWidget(new KvLabel(options_.message, KvTheme::sans(13), KvColor::inkMuted, this), 0, Qt::AlignHCenter);
        }
        // Loading ends here: icon, detail and callbacks are ignored, and retryButton and
        // actionButton return null, so callers must check them.
        return;
    }
    outer->setContentsMargins(32, 32, 32, 32);
    column->addWidget(new KvIconView(options_.icon, 34, options_.error ? KvColor::red : KvColor::inkSubtle, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* message = wrapLabel(options_.message, KvTheme::sans(13, 600), KvColor::ink, this);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(message, 0, Qt::AlignHCenter);
    if (options_.detail) {
        column->addSpacing(6);
        auto* detail = wrapLabel(*options_.detail, KvTheme::sans(10, {}, {}, 1.5), KvColor::inkSubtle, this);
        detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        detail->setMaxTextWidth(420);
        column->addWidget(detail, 0, Qt::AlignHCenter);
    }
    if (options_.onRetry) {
        column->addSpacing(16);
        retry_ = new KvSecondaryButton(QStringLiteral("RETRY"), options_.onRetry, {}, false, this);
        column->addWidget(retry_, 0, Qt::AlignHCenter);
    }
    // Needs both the callback and the label; with only one of them no button is made and action_
    // stays null.
    if (options_.onAction && options_.actionLabel) {
        column->addSpacing(16);
        action_ = new KvPrimaryButton(*options_.actionLabel, options_.onAction, {}, false, this);
        column->addWidget(action_, 0, Qt::AlignHCenter);
    }
}

void KvStatusView::paintEvent(QPaintEvent*) {}

// KvBackLink

KvBackLink::KvBackLink(const QString& label, std::function<void(QWidget*)> onTap, QWidget* parent)
    : KvWidget(parent), label_(label), onTap_(std::move(onTap)) {
    setAccessibleName(QStringLiteral("Back to ") + label.toLower());
    trackHover(100);
    setClickable(true);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

KvBackLink* KvBackLink::dashboard(QWidget* parent) {
    return new KvBackLink(QStringLiteral("DASHBOARD"), [](QWidget* context) {
        // The navigator is looked up from the tapped link at tap time, so the link can be built
        // before it is placed in a page. Without a navigator the tap does nothing.
        if (KvNavigator* n = KvNavigator::of(context)) n->go(QStringLiteral("/home"));
    }, parent);
}

QSize KvBackLink::sizeHint() const {
    // The width is 8 left, 16 icon, 2 gap, the text and 8 right; the first three add up to 26,
    // where paintEvent starts the text. Font, letter spacing and text scale have to match the ones
    // used there.
    const QSizeF s = KvText::measure(KvTheme::sans(11, 700, {}, {}, 0.352), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(8 + 16 + 2 + s.width() + 8)), 48);
}

void KvBackLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double h = hoverValue();
    p.fillRect(rect(), withOpacity(t.accent, 0.08 * h));
    p.fillRect(QRect(0, 0, 2, height()), mixColor(t.lineStrong, t.accent, h));
    const QColor c = mixColor(t.inkMuted, t.accent, h);
    paintKvIcon(p, QRectF(8, (height() - 16) / 2.0, 16, 16), KvIcon::material(MaterialIcons::chevronLeft), 16, c);
    KvText::draw(p, QRectF(26, 0, width() - 26, height()), KvTheme::sans(11, 700, c, {}, 0.352), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
}

void KvBackLink::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_(this);
}

// BrutalistBackButton

BrutalistBackButton::BrutalistBackButton(std::function<void()> onTap, QWidget* parent) : KvWidget(parent), onTap_(std::move(onTap)) {
    setAccessibleName(QStringLiteral("Back"));
    trackHover(0);
    setClickable(true);
    setFixedSize(52, 40);
}

void BrutalistBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    // The 52 pixel width is 12 of empty space and a 40 pixel square. Taps are tested against the
    // whole rect, so the empty strip counts too.
    const QRectF box(12, (height() - 40) / 2.0, 40, 40);
    KvPaint::box(p, box, 8, t.surface, t.line);
    if (down_ || hovered()) KvPaint::box(p, box, 8, withOpacity(t.ink, down_ ? 0.1 : 0.04));
    paintKvIcon(p, box, KvIcon::material(MaterialIcons::arrowBack), 20, t.inkMuted);
}

void BrutalistBackButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        down_ = true;
        update();
    }
}

void BrutalistBackButton::mouseReleaseEvent(QMouseEvent* e) {
    // Works as in KvOptionRow: no earlier left press means no tap, and a release outside just
    // clears the pressed look.
    if (!down_) return;
    down_ = false;
    update();
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

} // namespace kv
