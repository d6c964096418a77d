#pragma once
// The frame of the player analytics cards and the two cards of the HISTORY tab: the distance of
// the player's last six sessions as a line with its trend, and (ADVANCED) the same sessions as a
// list under their averages.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;
struct PlayerHistorySession;

// A surface box with a line border (radius 8): the title in small subtle capitals with an
// optional trailing widget at the right, the body under it.
class AnalyticsCardShell : public KvWidget {
    Q_OBJECT
public:
    explicit AnalyticsCardShell(QString title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    // Puts body (or nothing) in place of the current body, trailing likewise.
    void setBody(QWidget* body);
    void setTrailing(QWidget* trailing);
    QWidget* body() const { return body_; }
    QWidget* trailing() const { return trailing_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString title_;
    QVBoxLayout* column_;
    QWidget* header_;
    QWidget* body_ = nullptr;
    QWidget* trailing_ = nullptr;
};

// A card's message in subtle capitals, 20 above and below.
QWidget* analyticsCardEmpty(const QString& message);

// The line of the sparkline card: values spread across the width, a 6-pixel band kept at top and
// bottom, a baseline and a dot on the last value.
class HistoryDistanceLine : public KvWidget {
    Q_OBJECT
public:
    explicit HistoryDistanceLine(std::vector<double> values, QWidget* parent = nullptr);
    const std::vector<double>& values() const { return values_; }
    // Where value i lands in a drawing of size (an equal series lies along H - 6).
    static QPointF pointOf(const std::vector<double>& values, size_t i, const QSizeF& size);
    QSize sizeHint() const override { return {200, 70}; }
    QSize minimumSizeHint() const override { return {40, 70}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
};

// A card over the player's recent sessions: its state name, rebuilt when the sessions or the
// distance unit change.
class HistorySessionsCard : public AnalyticsCardShell {
    Q_OBJECT
public:
    ~HistorySessionsCard() override;
    QString stateName() const { return state_; }

protected:
    HistorySessionsCard(const QString& title, ProviderContainer& container, QString playerId, QWidget* parent);
    // Starts the watches and builds the card: the last step of a card's constructor.
    void watchAndBuild();
    virtual void rebuild() = 0;
    // The sessions once loaded; else the error or loading body is shown and the state named.
    const std::vector<PlayerHistorySession>* loadedSessions(const AsyncValue<std::vector<PlayerHistorySession>>& state, int loadingHeight);
    ProviderContainer& container_;
    QString playerId_;
    QString state_;

private:
    ProviderSubscription sessionsWatch_, unitWatch_;
};

class MacOSAnalyticsHistorySparklineCard : public HistorySessionsCard {
    Q_OBJECT
public:
    // stateName(): "loading", "error", "empty" (fewer than two sessions) or "chart".
    MacOSAnalyticsHistorySparklineCard(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    // "TREND +20.0%", or empty without a trend.
    QString trendText() const;
    HistoryDistanceLine* line() const { return line_; }

private:
    void rebuild() override;
    KvLabel* trend_ = nullptr;
    HistoryDistanceLine* line_ = nullptr;
};

class MacOSAnalyticsHistoryListCard : public HistorySessionsCard {
    Q_OBJECT
public:
    MacOSAnalyticsHistoryListCard(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    // The summary's values ("AVG DIST", "AVG LOAD", "TREND") and the rows' names, newest first.
    QStringList summaryValues() const { return summary_; }
    QStringList rowNames() const { return rows_; }

private:
    void rebuild() override;
    QStringList summary_, rows_;
};

} // namespace kv
