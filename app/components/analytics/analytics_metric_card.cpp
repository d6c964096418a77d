/*
 * Builds the card frame of header, summary and optional detail, and lays such cards out in two
 * columns. The header is made once in the constructor, while the two contents go through
 * setContents, which puts them on either side of the divider and ends in applyDensity. That method
 * rereads the density from the container and shows or hides divider and detail together, after a
 * density change as well as after new contents. The divider is an empty widget that reserves
 * height; paintBody strokes the line through its middle.
 */
#include "app/components/analytics/analytics_metric_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/session_data/player_analytics_providers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>

namespace kv {
namespace {

// A grid cell that never asks for less height than its card's minimum: the card's height for a
// width can come out below the minimum its layout needs, and the row takes the cells' heights.
class AtLeastMinimumItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    // A negative answer means the widget has no height for width, so it passes through; flooring
    // it would turn "none" into a real height. Otherwise the larger figure wins: 180 against a
    // minimum of 200 gives 200.
    int heightForWidth(int w) const override {
        const int h = QWidgetItem::heightForWidth(w);
        return h < 0 ? h : std::max(h, minimumSize().height());
    }
    int minimumHeightForWidth(int w) const override { return heightForWidth(w); }
};

class CardGridLayout : public QGridLayout {
public:
    using QGridLayout::QGridLayout;
    // Stands in for addWidget, which would wrap the card in an ordinary item without the floor.
    // addItem does no parenting, so addChildWidget has to give the card its parent; the new item
    // belongs to the layout. AlignTop lets a shorter card keep its own height beside a taller one.
    void addCard(QWidget* card, int row, int column) {
        addChildWidget(card);
        addItem(new AtLeastMinimumItem(card), row, column, 1, 1, Qt::AlignTop);
    }
};

// The accent swatch with the icon in the colour that reads on it.
class CardSwatch : public KvWidget {
public:
    CardSwatch(KvIcon icon, AnalyticsColor accent, QWidget* parent) : KvWidget(parent), icon_(icon), accent_(std::move(accent)) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The accent is a function of the tokens and is evaluated at each paint, so a theme change
        // needs no new swatch.
        const QColor fill = accent_(tokens());
        KvPaint::box(p, QRectF(rect()), 6, fill);
        paintKvIcon(p, QRectF(rect()), icon_, 16, tokens().onFill(fill));
    }

private:
    KvIcon icon_;
    AnalyticsColor accent_;
};

// The badge after the title: its text unchanged on the accent fill.
class CardBadge : public KvWidget {
public:
    CardBadge(const QString& text, AnalyticsColor accent, QWidget* parent) : KvWidget(parent), text_(text), accent_(std::move(accent)) {
        setObjectName(QStringLiteral("cardBadge"));
        setAccessibleName(text);
        const QSizeF s = KvText::measure(style(), text_);
        // Rounding up keeps a fractional text size from being cut; the extra is 6 px on each side
        // and 3 px above and below. A text of 40.2 x 13.5 gives 53 x 20.
        setFixedSize(int(std::ceil(s.width())) + 12, int(std::ceil(s.height())) + 6);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = accent_(tokens());
        KvPaint::box(p, QRectF(rect()), 4, fill);
        TextStyle st = style();
        st.color = tokens().onFill(fill);
        KvText::draw(p, QRectF(rect()), st, text_, {.alignment = Qt::AlignCenter});
    }

private:
    static TextStyle style() { return AnalyticsText::barlow(11, 700, 0.6); }
    QString text_;
    AnalyticsColor accent_;
};

} // namespace

AnalyticsMetricCard::AnalyticsMetricCard(ProviderContainer& container, Identity identity, QWidget* collapsedContent,
                                         QWidget* expandedContent, QWidget* parent)
    : KvWidget(parent), container_(container), identity_(std::move(identity)) {
    setAccessibleName(identity_.title);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    const AnalyticsColor accent = identity_.fixedColor ? analyticsColor(*identity_.fixedColor) : analyticsColor(identity_.accentColor);
    header->addWidget(new CardSwatch(identity_.icon, accent, this));
    auto* title = new KvLabel(identity_.title.toUpper(), AnalyticsText::barlow(14, 700, 1.0), KvColor::ink, this);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setEllipsis(true);
    // With the Ignored policy the title's own width does not count towards the header, so a long
    // title is shortened instead of widening the card.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title, 1);
    if (identity_.badge) header->addWidget(new CardBadge(*identity_.badge, accent, this));
    column_->addLayout(header);
    column_->addSpacing(12);
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("cardDivider"));
    divider_->setFixedHeight(33); // 16 + the line + 16
    column_->addWidget(divider_);
    setContents(collapsedContent, expandedContent);
    density_ = container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) { applyDensity(); });
    applyDensity();
}

QColor AnalyticsMetricCard::identityColor() const {
    return identity_.fixedColor ? *identity_.fixedColor : tokens().color(identity_.accentColor);
}

bool AnalyticsMetricCard::showsDetail() const {
    return container_.read(playerAnalyticsUIProvider).density == AnalyticsDensity::advanced;
}

// Deletes the old contents before it places the new ones, so neither argument may be a widget the
// card currently holds. Either may be null. The divider must already be in the column, since its
// index is where the summary goes in; the detail is appended below it.
void AnalyticsMetricCard::setContents(QWidget* collapsedContent, QWidget* expandedContent) {
    delete collapsed_;
    delete expanded_;
    collapsed_ = collapsedContent;
    expanded_ = expandedContent;
    if (collapsed_) column_->insertWidget(column_->indexOf(divider_), collapsed_);
    if (expanded_) column_->addWidget(expanded_);
    applyDensity();
}

void AnalyticsMetricCard::applyDensity() {
    const bool detail = showsDetail();
    divider_->setVisible(detail);
    if (expanded_) expanded_->setVisible(detail);
}

void AnalyticsMetricCard::paintBody(QPainter& p, const KvTokens& t) {
    KvPaint::box(p, QRectF(rect()), 8, t.surface, t.line);
    if (divider_->isVisible()) {
        // The divider is 33 px high, so its centre lies 16 px below its top. QRect::right() is the
        // last pixel inside, hence the + 1 to reach the full width.
        const double y = divider_->geometry().center().y();
        KvPaint::hline(p, divider_->geometry().left(), divider_->geometry().right() + 1, y, t.line);
    }
}

AnalyticsTwoColumnGrid::AnalyticsTwoColumnGrid(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    auto* grid = new CardGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < children.size(); ++i) grid->addCard(children[i], i / 2, i % 2);
    // Rounds up: five children give three rows, with the fifth in row 2, column 0, and the filler
    // beside it in column 1.
    rows_ = int((children.size() + 1) / 2);
    if (children.size() % 2 == 1) grid->addWidget(new QWidget(this), rows_ - 1, 1); // the empty right half
    // The row after the last card takes the spare height, so the card rows are not pulled apart in
    // a tall parent.
    grid->setRowStretch(rows_, 1);
    if (children.isEmpty()) setFixedHeight(0);
}

} // namespace kv
