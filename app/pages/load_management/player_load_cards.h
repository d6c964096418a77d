#pragma once
// A load card per roster player (ACWR, acute and chronic load, fatigue, recovery, days since the
// last session, risk), filtered by risk and sorted by name or a load figure. The cards are a
// grid view over a model of the entries with a painted card delegate.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/providers/load_management/squad_load_provider.h"
#include "app/models/display_units.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <vector>

class QListView;
class QVBoxLayout;

namespace kv {

class BrutalistChipGroup;

// The risk filter of the cards: the page's risk choices ("ALL", "READY", "ELEVATED", "HIGH").
enum class LoadFilterBy { all, ready, elevated, high };
QString loadFilterValue(LoadFilterBy filter);
// Unknown values are "ALL".
LoadFilterBy loadFilterByValue(const QString& value);
enum class LoadSortBy { name, acwr, acuteLoad, chronicLoad };

// The card's colour and badge of an ACWR level: the page's risk scale (load_risk_terms.h).
KvColor loadRiskColor(const QString& riskLevel);
QString loadRiskBadge(const QString& riskLevel);
KvColor loadFatigueColor(double value);
KvColor loadRecoveryColor(std::optional<double> value);
// The grid's columns by its width: under 600 one, under 900 two, under 1200 three, else four.
int loadCardColumns(int width);
// "0 days ago", "1 day ago".
QString lastSessionText(int days);
// The entries the filter keeps, sorted.
std::vector<PlayerLoadData> filterAndSortLoads(const std::vector<PlayerLoadData>& all, LoadFilterBy filter, LoadSortBy sort);

class PlayerLoadCardsModel : public KvRowsModel<PlayerLoadData> {
    Q_OBJECT
public:
    explicit PlayerLoadCardsModel(QObject* parent = nullptr);
    void setEntries(std::vector<PlayerLoadData> entries) { setRows(std::move(entries)); }
    const std::vector<PlayerLoadData>& entries() const { return rows(); }
    // The unit the acute and chronic loads (metres of HMLD) are written in.
    void setDistanceUnit(DistanceUnit unit);
    DistanceUnit distanceUnit() const { return unit_; }
    // "1234 m" or "1.23 km": a load in the unit held.
    QString loadText(double metres) const;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    DistanceUnit unit_ = DistanceUnit::meters;
};

class PlayerLoadCards : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, bodyLoading, noEntries, cards };

    explicit PlayerLoadCards(ProviderContainer& container, QWidget* parent = nullptr);
    ~PlayerLoadCards() override;

    Shown shown() const { return shown_; }
    void setFilter(LoadFilterBy filter);
    // Only the players of these ids (the page's choices); none: every player.
    void setShownPlayers(std::optional<QSet<QString>> ids);
    void setSort(LoadSortBy sort);
    LoadFilterBy filter() const { return filter_; }
    LoadSortBy sort() const { return sort_; }
    const PlayerLoadCardsModel& model() const { return model_; }
    QListView* view() const { return view_; }
    BrutalistChipGroup* filterChips() const { return filterChips_; }
    BrutalistChipGroup* sortChips() const { return sortChips_; }
    int columns() const { return columns_; }
    // The message shown without entries ("No players match the current filter"), else empty.
    QString messageText() const { return message_; }

signals:
    // A filter chip was tapped.
    void filterChosen(LoadFilterBy filter);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void show_();
    void apply();
    void layoutGrid();

    ProviderContainer& container_;
    ProviderSubscription watch_, unitWatch_;
    LoadFilterBy filter_ = LoadFilterBy::all;
    LoadSortBy sort_ = LoadSortBy::name;
    std::optional<QSet<QString>> shownIds_;
    Shown shown_ = Shown::loading;
    int columns_ = 1;
    QString message_;
    PlayerLoadCardsModel model_;
    QVBoxLayout* host_;
    QWidget* shownWidget_ = nullptr;
    QWidget* body_ = nullptr;
    BrutalistChipGroup* filterChips_ = nullptr;
    BrutalistChipGroup* sortChips_ = nullptr;
    QListView* view_ = nullptr;
    QWidget* noEntries_ = nullptr;
};

} // namespace kv
