#pragma once
// The home page's week calendar: the week label with the previous and next buttons, and one
// cell per day with its date and up to three dots for the day's sessions. A tap picks a day; a
// second tap on it clears the pick.

#include "app/design_system/kv_widget.h"
#include "app/providers/dashboard/coach_dashboard_provider.h"
#include "platform/state/provider.h"

#include <vector>

class QHBoxLayout;

namespace kv {

class KvTileButton;
class KvLabel;

// "MAR 2 — 8", or "MAR 30 — APR 5" across months.
QString formatWeekLabel(const DateTime& start, const DateTime& end);
// "Monday Mar 2, 1 session".
QString dayCellLabel(const DateTime& day, int sessions);

class CalendarStrip : public KvWidget {
    Q_OBJECT
public:
    explicit CalendarStrip(ProviderContainer& container, QWidget* parent = nullptr);
    ~CalendarStrip() override;

    struct Cell {
        DateTime date;
        std::vector<CalendarSession> sessions;
        bool selected = false;
        bool today = false;
        std::vector<KvColor> dots; // the first three sessions' dot colours
    };
    QString weekLabel() const;
    const std::vector<Cell>& cells() const { return cells_; }
    KvTileButton* dayCell(int i) const { return dayTargets_[size_t(i)]; }
    KvTileButton* previousButton() const { return previous_; }
    KvTileButton* nextButton() const { return next_; }
    // The dot colour of a session on a day that is not selected.
    static KvColor _colorFor(const CalendarSession& session);

private:
    void refresh();
    void tapDay(int i);
    ProviderContainer& container_;
    KvLabel* label_;
    KvTileButton* previous_;
    KvTileButton* next_;
    std::vector<KvTileButton*> dayTargets_;
    std::vector<Cell> cells_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
