#pragma once
// The full-screen page that puts a player on one team: an existing player picked from a search
// (one click adds), or a new coach-managed player made on the create player page.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/player_model.h"
#include "app/pages/players/widgets/status_list_stack.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QStyledItemDelegate>


namespace kv {

class KvIconButton;
class KvLabel;
class KvButton;
class KvSearchInput;

// The players found, one painted card each.
class PlayerResultsModel : public KvRowsModel<PlayerModel> {
    Q_OBJECT
public:
    enum Role { InitialsRole = Qt::UserRole + 1, DetailRole, SportGlyphRole, ColorRole, ManagedRole };
    explicit PlayerResultsModel(QObject* parent = nullptr);
    void setPlayers(std::vector<PlayerModel> players) { setRows(std::move(players)); }
    const PlayerModel& player(int row) const { return this->row(row); }
    QVariant data(const QModelIndex& index, int role) const override;

    // JB for "Jo Bloggs", SI for "sipho", "?" for no word.
    static QString initialsOf(const QString& name);
    // "Wing" and "Rugby" (the sport's first letter in capitals); empty when neither is set.
    static QStringList detailOf(const PlayerModel& player);
};

class PlayerResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class AddPlayerPageUnified : public KvWidget {
    Q_OBJECT
public:
    enum class Body { loading, error, results, noResults, initial };

    AddPlayerPageUnified(ProviderContainer& container, QString teamId, QWidget* parent = nullptr);
    ~AddPlayerPageUnified() override;

    QString titleText() const;
    Body body() const { return body_; }
    KvSearchInput* search() const { return search_; }
    KvIconButton* clearButton() const { return clear_; }
    QListView* list() const { return rows_.list; }
    PlayerResultsModel* model() const { return model_; }
    KvStatusView* statusView() const { return body_ == Body::results ? nullptr : rows_.status; }
    KvButton* createButton() const { return create_; }
    // The no-results line, empty while another body shows.
    QString noResultsText() const;
    // Adds the player of the row to the team.
    void addRow(int row);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showState(const AsyncValue<std::vector<PlayerModel>>& state);
    void navigateToCreatePlayer();
    static QCoro::Task<void> runAdd(QPointer<AddPlayerPageUnified> self, ProviderContainer* container, PlayerModel player, QString teamId);

    ProviderContainer& container_;
    QString teamId_;
    class AdaptiveAppBar* bar_;
    KvLabel* title_;
    KvSearchInput* search_;
    KvIconButton* clear_;
    StatusListStack rows_;
    PlayerResultsModel* model_;
    KvButton* create_;
    Body body_ = Body::loading;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
