#pragma once
// The compact list of the coach's teams: cards in a grid (or a list on narrow windows), pull to
// refresh (also F5 and the refresh action), a tap records the team as the selected one and
// opens its page in place of this one, a swipe deletes one team and the selection mode deletes
// several.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QStackedWidget;

namespace kv {

class AdaptiveAppBar;
class AdaptiveRefreshIndicator;
class RecentSearches;
class SelectableList;
enum class ScreenType;

class TeamsListPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, cards };

    TeamsListPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~TeamsListPage() override;

    // Grid columns by screen type: 6 on desktops, 4 on tablets, none (a list) on phones.
    static std::optional<int> columnsFor(ScreenType type);
    // The narrowest a card reads whole at (its tile, name and count).
    static constexpr int kMinCardWidth = 200;
    // The wanted columns, fewer (at least one) while a card of the grid `width` wide (its
    // padding `pad` on each side, cards 16 apart) would be narrower than kMinCardWidth.
    static std::optional<int> fittingColumns(std::optional<int> wanted, int width, int pad);
    // "Are you sure you want to delete "<name>"? …", "This team" without a name.
    static QString swipeQuestion(const TeamModel& team);
    static QString batchQuestion(int count);

    Content content() const { return content_; }
    SelectableList* list() const { return list_; }
    AdaptiveRefreshIndicator* refreshIndicator() const { return refresh_; }
    AdaptiveAppBar* appBar() const { return bar_; }
    std::optional<int> columns() const { return columns_; }
    const std::vector<TeamModel>& teams() const { return teams_; }

    // A card's tap: toggles a selected card, else records the team and opens it in place of the page.
    void tapTeam(const TeamModel& team, bool selected, const std::function<void()>& toggle);
    QCoro::Task<void> confirmSwipeDelete(TeamModel team);
    QCoro::Task<void> confirmBatchDelete(std::vector<TeamModel> teams);
    // The list again, keeping the cards until it arrives.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void buildCards();
    // The columns for the page's screen type and width.
    std::optional<int> shownColumns() const;
    std::vector<TeamModel> teamsOf(const QVariantList& ids) const;

    ProviderContainer& container_;
    KvNavigator& navigation_;
    Content content_ = Content::loading;
    std::vector<TeamModel> teams_;
    std::optional<int> columns_;
    AdaptiveAppBar* bar_;
    RecentSearches* recent_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* error_;
    QWidget* empty_;
    QWidget* cardsHost_;
    SelectableList* list_ = nullptr;
    AdaptiveRefreshIndicator* refresh_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
