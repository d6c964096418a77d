/*
 * Shows up to two filter chips in a flow layout and forwards their removal requests. Each call of
 * setFilters discards the old chips and builds new ones, so the chip pointers handed out earlier
 * do not outlast it. The bar keeps no filter values: after a removal signal the owner calls
 * setFilters again with what remains.
 */
#include "app/components/active_session_filters_bar.h"

#include "app/components/active_filter_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/utils/date_text.h"


namespace kv {

ActiveSessionFiltersBar::ActiveSessionFiltersBar(QMargins padding, QWidget* parent) : KvWidget(parent), padding_(padding) {
    auto* flow = new KvFlowLayout(this, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(padding_);
    hide();
}

QString ActiveSessionFiltersBar::dateText(const QDate& date) { return formatDate(date, DateForm::shortForm); }

// A request to show is granted just when a chip exists, so outside code cannot reveal an empty
// bar.
void ActiveSessionFiltersBar::setVisible(bool visible) { KvWidget::setVisible(visible && (sport_ || date_)); }

void ActiveSessionFiltersBar::setFilters(const std::optional<QString>& sport, const std::optional<QDate>& date) {
    delete sport_;
    delete date_;
    sport_ = date_ = nullptr;
    if (sport) {
        sport_ = new ActiveFilterChip(QStringLiteral("Sport: ") + *sport, this);
        sport_->setObjectName(QStringLiteral("active-filter-sport"));
        connect(sport_, &ActiveFilterChip::removeRequested, this, &ActiveSessionFiltersBar::sportRemoved);
        layout()->addWidget(sport_);
    }
    if (date) {
        date_ = new ActiveFilterChip(QStringLiteral("Date: ") + dateText(*date), this);
        date_->setObjectName(QStringLiteral("active-filter-date"));
        connect(date_, &ActiveFilterChip::removeRequested, this, &ActiveSessionFiltersBar::dateRemoved);
        layout()->addWidget(date_);
    }
    // Goes through the override above, which hides the bar again if both filters were empty.
    setVisible(true);
}

} // namespace kv
