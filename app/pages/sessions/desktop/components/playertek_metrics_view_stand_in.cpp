/*
 * Draws a team's metrics as a fixed-size painted grid inside a sideways scroller. The view holds
 * the input and turns it into strings through headers() and rowTexts(), and the grid asks it for
 * those strings twice: once at construction to measure column widths, then again on each paint.
 * Heading and row texts must therefore line up by column, which holds because both walk
 * input_.columns in order after one leading name cell. Units and number formats are settled in the
 * text methods, so the painting code deals with strings alone.
 */
#include "app/pages/sessions/desktop/components/playertek_metrics_view_stand_in.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kTableRowHeight = 34;
constexpr int kTableNameWidth = 150;

TextStyle tableHeadStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.8}); }
TextStyle tableCellStyle() {
    return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// The painted grid; the owner gives its texts.
class MetricsTableGrid : public KvWidget {
public:
    // Calls back into the owner straight away, so the owner's input_ must already be filled when
    // the grid is created.
    explicit MetricsTableGrid(const PlayertekMetricsViewStandIn* owner, QWidget* parent) : KvWidget(parent), owner_(owner) {
        const QStringList heads = owner_->headers();
        widths_ << kTableNameWidth;
        for (qsizetype i = 1; i < heads.size(); ++i) {
            double w = KvText::measure(tableHeadStyle(), heads[i], KvText::kUnbounded, {.textScale = textScale()}).width();
            for (size_t r = 0; r < owner_->rowCount(); ++r)
                w = std::max(w, KvText::measure(tableCellStyle(), owner_->rowTexts(r)[i], KvText::kUnbounded, {.textScale = textScale()}).width());
            // Drawing insets the text by 12 on both sides, so 28 leaves 4 spare pixels against
            // eliding: a text 60.2 wide gives a column of 89 and a drawing width of 65.
            widths_ << int(std::ceil(w)) + 28;
        }
        int total = 0;
        for (int w : widths_) total += w;
        // The extra row is the heading: four players make 5 * 34 = 170 pixels.
        setFixedSize(total, kTableRowHeight * int(owner_->rowCount() + 1));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const double scale = textScale();
        p.fillRect(QRect(0, 0, width(), kTableRowHeight), t.raised);
        const QStringList heads = owner_->headers();
        const auto drawRow = [&](int y, const QStringList& texts, const TextStyle& style, const QColor& bg, bool head) {
            int x = 0;
            for (qsizetype i = 0; i < texts.size() && i < widths_.size(); ++i) {
                // A missing value is recognised by its dash text, so this literal must match the
                // one rowTexts() puts out.
                const QColor ink = head || texts[i] == QStringLiteral("—") ? t.readable(t.inkMuted, bg) : t.ink;
                const Qt::Alignment a = (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
                KvText::draw(p, QRectF(x + 12, y, widths_[i] - 24, kTableRowHeight), style.copyWith({.color = ink}), texts[i],
                             {.alignment = a, .ellipsis = true, .textScale = scale});
                x += widths_[i];
            }
        };
        drawRow(0, heads, tableHeadStyle(), t.raised, true);
        for (size_t r = 0; r < owner_->rowCount(); ++r) {
            const int y = kTableRowHeight * int(r + 1);
            KvPaint::hline(p, 0, width(), y, t.line);
            drawRow(y, owner_->rowTexts(r), tableCellStyle(), t.surface, false);
        }
    }

private:
    const PlayertekMetricsViewStandIn* owner_;
    QList<int> widths_;
};

} // namespace

PlayertekMetricsViewStandIn::PlayertekMetricsViewStandIn(Input input, QWidget* parent) : KvWidget(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("teamMetricsTable"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* grid = new MetricsTableGrid(this, nullptr);
    scroll_ = new KvScrollArea(grid, Qt::Horizontal, this);
    // The grid keeps its measured size; resizing it to the viewport would leave nothing to scroll.
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(scroll_);
    // Room for the horizontal bar is added so that it does not cover the last row.
    setFixedHeight(grid->height() + scroll_->horizontalScrollBar()->sizeHint().height());
}

QStringList PlayertekMetricsViewStandIn::headers() const {
    QStringList out{QStringLiteral("PLAYER")};
    for (const MetricColumnPtr& c : input_.columns) {
        QString unit = c->unit;
        // For these two keys the display unit replaces the column's own, in step with the values
        // rowTexts() resolves.
        if (c->key == QStringLiteral("max_speed_ms")) unit = label(input_.speedUnit);
        if (c->key == QStringLiteral("total_distance_m")) unit = label(input_.distanceUnit);
        // Only the label is upper-cased; the unit keeps its case, as in "(km/h)".
        out << (unit.isEmpty() ? c->label.toUpper() : c->label.toUpper() + QStringLiteral(" (") + unit + QLatin1Char(')'));
    }
    return out;
}

QStringList PlayertekMetricsViewStandIn::rowTexts(size_t index) const {
    // at() throws on an index past the last row.
    const SessionDataModel& row = input_.rows.at(index);
    const QString id = row.player_id.value_or(QString());
    const auto name = input_.playerNames.find(id);
    // Without a known name the first six characters of the id stand in, "p-7e0000ff" giving
    // "p-7e00"; a row without an id and without a name entry gives an empty text.
    QStringList out{name != input_.playerNames.end() ? name->second : id.left(6)};
    for (const MetricColumnPtr& c : input_.columns) {
        const std::optional<double> v = resolveColumnValue(*c, row, input_.distanceUnit, input_.speedUnit);
        out << (v ? resolveColumnFormat(*c, input_.distanceUnit, *v) : QStringLiteral("—"));
    }
    return out;
}

} // namespace kv
