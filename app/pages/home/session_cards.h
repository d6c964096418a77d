#pragma once
// The home page's counters (QuickActionCards), the sessions of the week or the picked day
// (SessionListCard) and the coach's latest sessions (RecentSessionsCard).

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/dashboard/coach_dashboard_provider.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QGridLayout;

namespace kv {

class HomeRowsView;
class KvTileButton;
class KvLabel;
class KvStatusView;

class SessionRowsModel : public KvRowsModel<CalendarSession> {
public:
    explicit SessionRowsModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // New sessions change only the rows that differ (by id).
    void setSessions(std::vector<CalendarSession> sessions) { setRows(std::move(sessions)); }
    // New units repaint every row.
    void setUnits(DistanceUnit distance, SpeedUnit speed);
    const CalendarSession& session(int row) const { return this->row(row); }
    DistanceUnit distanceUnit() const { return distance_; }
    SpeedUnit speedUnit() const { return speed_; }

private:
    DistanceUnit distance_ = DistanceUnit::meters;
    SpeedUnit speed_ = SpeedUnit::kmh;
};

// Paints a session row (the week's list) or a recent row (the side panel).
class SessionRowDelegate : public QStyledItemDelegate {
public:
    enum class Kind { week, recent };
    static int rowHeight(Kind kind) { return kind == Kind::week ? 76 : 84; }
    SessionRowDelegate(Kind kind, QWidget* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Kind kind_;
    QWidget* view_;
};

class QuickActionCards : public KvWidget {
    Q_OBJECT
public:
    QuickActionCards(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~QuickActionCards() override;
    // The shown value of "SESSIONS", "TEAMS", "PLAYERS" or "ALERTS".
    QString value(const QString& label) const;
    KvTileButton* card(const QString& label) const;
    bool oneRow() const { return oneRow_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void arrange(bool oneRow);
    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::vector<KvTileButton*> cards_;
    std::vector<QString> values_;
    QGridLayout* grid_;
    bool oneRow_ = true;
    std::vector<ProviderSubscription> watches_;
};

// The body a session card shows for the controller's state.
enum class SessionCardContent { loading, error, empty, rows };

// The body both session cards share: placeholders while the controller loads, the error view
// with RETRY when it failed holding no value, the empty state (its PLAN A SESSION emits
// planSessionRequested), or the rows.
class SessionCardBody : public QStackedWidget {
    Q_OBJECT
public:
    SessionCardBody(ProviderContainer& container, SessionRowDelegate::Kind kind, int placeholders, const QString& emptyText,
                    KvNavigator& navigation, QWidget* parent = nullptr);
    // Shows the sessions for the controller's state, in the current display units.
    void show(std::vector<CalendarSession> sessions);
    SessionCardContent content() const { return content_; }
    HomeRowsView* rows() const { return view_; }
    SessionRowsModel* model() const { return model_; }
    KvStatusView* errorView() const { return error_; }

signals:
    void planSessionRequested();

private:
    ProviderContainer& container_;
    QWidget* skeleton_;
    KvStatusView* error_;
    QWidget* empty_;
    HomeRowsView* view_;
    SessionRowsModel* model_;
    SessionCardContent content_ = SessionCardContent::loading;
};

class SessionListCard : public KvWidget {
    Q_OBJECT
public:
    SessionListCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~SessionListCard() override;
    SessionCardContent content() const { return body_->content(); }
    QString title() const;
    QString countText() const;
    HomeRowsView* rows() const { return body_->rows(); }
    SessionRowsModel* model() const { return body_->model(); }
    KvStatusView* errorView() const { return body_->errorView(); }

signals:
    void planSessionRequested();

private:
    void refresh();
    ProviderContainer& container_;
    KvLabel* title_;
    KvLabel* count_;
    SessionCardBody* body_;
    std::vector<ProviderSubscription> watches_;
};

class RecentSessionsCard : public KvWidget {
    Q_OBJECT
public:
    RecentSessionsCard(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~RecentSessionsCard() override;
    SessionCardContent content() const { return body_->content(); }
    HomeRowsView* rows() const { return body_->rows(); }
    SessionRowsModel* model() const { return body_->model(); }
    KvTileButton* seeAll() const { return footer_; }

signals:
    void planSessionRequested();

private:
    ProviderContainer& container_;
    KvNavigator& navigation_;
    SessionCardBody* body_;
    KvTileButton* footer_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
