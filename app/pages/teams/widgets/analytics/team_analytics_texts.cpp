/*
 * Formats optional team figures as text, with a dash for a missing value, and provides a list
 * whose rows are drawn by a callback. The list's model holds one string per row, while its
 * delegate passes the callback the row number and state, so the owner must keep its own row data
 * in step with the model. After putting new strings in the model, the owner calls fit() to resize
 * the list. A click and Enter both end in the same activation callback.
 */
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"

#include "app/components/kv_label.h"
#include "app/config/metric_catalog.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"

#include <QFrame>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

QString teamDistanceText(DistanceUnit unit, std::optional<double> metres) {
    if (!metres) return QStringLiteral("—");
    return formatDistanceWithUnit(unit, *metres, unit == DistanceUnit::kilometers ? 1 : 0);
}

QString teamSpeedText(SpeedUnit unit, std::optional<double> metresPerSecond) {
    return metresPerSecond ? formatSpeedWithUnit(unit, *metresPerSecond) : QStringLiteral("—");
}

namespace {
const MetricColumnDef& teamLoadMetric() { return metricDef(QStringLiteral("load_score")); }
} // namespace

QString teamLoadName() { return teamLoadMetric().label.toUpper(); }
QString teamAvgLoadName() { return QStringLiteral("AVG ") + teamLoadName(); }

QString teamLoadText(std::optional<double> load) { return load ? metricText(teamLoadMetric(), *load, {}) : QStringLiteral("—"); }

QString teamDayText(const DateTime& day) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Adding 11 before the modulo turns months 1 to 12 into indexes 0 to 11: March gives 14 % 12 =
    // 2, "Mar". A month of 0 would still land inside the table, at 11.
    return QString::fromLatin1(months[(day.month() + 11) % 12]) + QLatin1Char(' ') + QString::number(day.day());
}

void AnalyticsRowModel::setRows(QStringList texts) {
    // The reset makes attached views drop their current index and read the rows again. It doesn't
    // change the list's height; that takes a call to fit().
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
}

QVariant AnalyticsRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size()) return {};
    // Screen readers get the same string as the display role. The row delegate doesn't draw it, so
    // a change here leaves the painted row as it was.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return texts_[index.row()];
    return {};
}

namespace {

class AnalyticsRowDelegate final : public QStyledItemDelegate {
public:
    AnalyticsRowDelegate(QListView* view, int rowHeight, AnalyticsRowList::Paint paint)
        : QStyledItemDelegate(view), view_(view), rowHeight_(rowHeight), paint_(std::move(paint)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const KvTokens& t = KvTokens::of(view_);
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The item state marks the current row; the extra check drops the focus look when the list
        // itself lacks keyboard focus.
        const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
        // Without a theme manager for the view, text is painted unscaled.
        const double scale = ThemeManager::of(view_) ? ThemeManager::of(view_)->textScaler().factor : 1.0;
        paint_(*p, QRectF(option.rect), t, scale, index.row(), hovered, focused);
    }
    // The height must equal the one fit() multiplies by, or rows would be cut off or leave a gap.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, rowHeight_); }

private:
    QListView* view_;
    int rowHeight_;
    AnalyticsRowList::Paint paint_;
};

} // namespace

AnalyticsRowList::AnalyticsRowList(int rowHeight, Paint paint, std::function<void(int row)> onActivate, QWidget* parent)
    : QListView(parent), model_(new AnalyticsRowModel(this)), rowHeight_(rowHeight) {
    setModel(model_);
    setItemDelegate(new AnalyticsRowDelegate(this, rowHeight, std::move(paint)));
    // Holds because the delegate returns one size for every row, which lets the view skip
    // measuring each.
    setUniformItemSizes(true);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda reads onActivate_ when a click arrives, so filling the member after connecting is
    // fine.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { onActivate_(i.row()); });
    onActivate_ = std::move(onActivate);
    fit();
}

void AnalyticsRowList::keyPressEvent(QKeyEvent* e) {
    // Enter needs a current row and is consumed here; other keys, such as the arrows that move the
    // current row, go to QListView.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        onActivate_(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(e);
}

QSize AnalyticsRowList::sizeHint() const { return QSize(400, std::max(1, model_->rowCount()) * rowHeight_); }

void AnalyticsRowList::fit() {
    // An empty list keeps the height of one row. Three rows of 62 give 186.
    setFixedHeight(std::max(1, model_->rowCount()) * rowHeight_);
    updateGeometry();
}

QWidget* analyticsFramedText(const QString& text, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("analyticsFramedText"));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 18, 16, 18);
    auto* label = new KvLabel(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, frame);
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
    return frame;
}

} // namespace kv
