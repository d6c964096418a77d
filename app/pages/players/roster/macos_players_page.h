#pragma once
// The coach's roster across all teams: the toolbar, the squad counter and search, the sort
// control, the table of the players that pass the team filter and the search, the row menu with
// the removal from all teams, and the status bar.

#include "app/models/coach_player_list_item.h"
#include "app/models/display_units.h"
#include "app/pages/sessions/desktop/components/coach_list_page.h"
#include "platform/base/clock.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class KvLabel;
class KvSearchInput;
class KvTileButton;
class MacOSPlayersTable;
class KvButton;

class MacOSPlayersPage : public CoachListPage {
    Q_OBJECT
public:
    // Opens the add-player form over context and gives the new player's id, or none. The
    // default opens the add-player page of the coach's first team (none given back).
    using AddPlayerOpener = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context)>;
    static void setAddPlayerOpener(AddPlayerOpener opener);

    MacOSPlayersPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPlayersPage() override;

    // The rows kept by the team filter ("all", a team id or name) and the search (ignoring case,
    // untrimmed; name, position or the team names joined by blanks).
    static std::vector<CoachPlayerListItem> _applyFilters(const std::vector<CoachPlayerListItem>& rows, const QString& searchText,
                                                          const QString& teamFilter);
    // A sorted copy by "name", "team", "position", "age_group" or "last_session"; another key
    // keeps the order.
    static std::vector<CoachPlayerListItem> _applySorting(std::vector<CoachPlayerListItem> rows, const QString& key);
    // The key after this one in the sort control's cycle; unknown keys go to "name".
    static QString _rotateSort(const QString& currentKey);
    // "NAME ↓", "POSITION ↓", "LAST SESSION ↓" or "AGE ↓" (unknown keys read as NAME).
    static QString sortLabel(const QString& key);
    // "AB" of the first and last words, one letter of one word, "?" for none.
    static QString _initials(const QString& name);
    // "TODAY", "YESTERDAY", "3 days ago", … by whole calendar days to today.
    static QString _relativeLabel(const DateTime& date, const Clock& clock = Clock::instance());
    // "—" for none or 0, "1.2 km" from 1000 m, else "640 m".
    static QString totalDistanceText(const std::optional<double>& metres, DistanceUnit unit);
    // "1 PLAYER", else "n PLAYERS".
    static QString playerCountText(size_t count);

    const std::vector<CoachPlayerListItem>& shownPlayers() const { return shown_; }
    void setSearchText(const QString& text);
    QString countText() const;
    QString statusText() const;
    QString sortText() const;

    KvSearchInput* search() const { return search_w_; }
    KvTileButton* sortButton() const { return sort_; }
    KvButton* addPlayerButton() const { return add_; }
    QWidget* countersRow() const { return counters_; }
    MacOSPlayersTable* table() const { return table_; }

    void openAddPlayer();
    void openPlayer(const CoachPlayerListItem& item);
    SessionRowMenu* openContextMenu(const CoachPlayerListItem& item, QPoint globalPosition);
    QCoro::Task<void> confirmRemovePlayer(CoachPlayerListItem item);
    // Ends every membership of the item, in order, stopping at the first failure.
    QCoro::Task<void> removeFromTeams(CoachPlayerListItem item);

private:
    void rebuild();
    void showEmpty(const QString& teamFilter);
    void runMenuChoice(const QString& value, const CoachPlayerListItem& item);

    std::vector<CoachPlayerListItem> shown_;
    size_t total_ = 0;
    KvButton* add_;
    QWidget* counters_;
    KvLabel* count_;
    KvSearchInput* search_w_;
    KvTileButton* sort_;
    MacOSPlayersTable* table_;
    KvLabel* status_;
};

} // namespace kv
