#pragma once

#include "app/design_system/kv_widget.h"

#include <QDate>
#include <optional>

namespace kv {

class ActiveFilterChip;

// The session list's active filters as removable chips ("Sport: …", "Date: Mar 05, 2025");
// nothing is shown while neither is set. Removing a chip reports which filter to clear.
class ActiveSessionFiltersBar : public KvWidget {
    Q_OBJECT
public:
    explicit ActiveSessionFiltersBar(QMargins padding = QMargins(20, 8, 20, 8), QWidget* parent = nullptr);

    void setFilters(const std::optional<QString>& sport, const std::optional<QDate>& date);
    ActiveFilterChip* sportChip() const { return sport_; }
    ActiveFilterChip* dateChip() const { return date_; }
    // "MMM dd, yyyy" in English month names.
    static QString dateText(const QDate& date);
    // Stays hidden while no filter is set.
    void setVisible(bool visible) override;

signals:
    void sportRemoved();
    void dateRemoved();

private:
    QMargins padding_;
    ActiveFilterChip* sport_ = nullptr;
    ActiveFilterChip* date_ = nullptr;
};

} // namespace kv
