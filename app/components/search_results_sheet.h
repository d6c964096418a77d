#pragma once

#include "app/design_system/kv_widget.h"
#include "app/providers/search/search_provider.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace kv {

class KvSearchInput;
class RecentSearches;

// The global search: a field over the coach's players, sessions and teams. Empty, it lists the
// recent searches; with text, it waits 300 ms after the last keystroke and shows the results
// in three sections. An answer for an older text never replaces a newer one; a failed search
// shows the error and keeps what was typed. A result reports the page to open and closes.
class SearchResultsSheet : public KvWidget {
    Q_OBJECT
public:
    using SearchFunction = std::function<QCoro::Task<SearchResults>(QString query)>;
    enum class View { recent, loading, error, empty, results };

    SearchResultsSheet(SearchFunction search, RecentSearches* recent, QWidget* parent = nullptr);

    // Searches the lists already loaded, with the search service.
    static SearchFunction overLoaded(std::vector<PlayerModel> players, std::vector<SessionModel> sessions, std::vector<TeamModel> teams);

    KvSearchInput* field() const { return field_; }
    QString query() const { return query_; }
    View view() const { return view_; }
    const std::optional<SearchResults>& results() const { return results_; }
    QString errorText() const { return error_; }
    // Texts of the content shown (headers, rows, buttons), in order.
    QStringList shownTexts() const;
    QList<QWidget*> rows() const;

    void setQuery(const QString& text);
    void submit();
    void clear();

    static QString playerTitle(const PlayerModel& p);
    static QString playerSubtitle(const PlayerModel& p);
    static QString sessionTitle(const SessionModel& s);
    static QString sessionSubtitle(const SessionModel& s);
    static QString teamTitle(const TeamModel& t);
    static QString teamSubtitle(const TeamModel& t);

    static constexpr int kDebounceMs = 300;

signals:
    // A result or "See all" was chosen: the location to open (the sheet has closed).
    void openRequested(const QString& location);
    void closeRequested();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<void> run(QString query, quint64 generation);
    void rebuild();
    void open(const QString& location);

    SearchFunction search_;
    QPointer<RecentSearches> recent_;
    KvSearchInput* field_ = nullptr;
    QWidget* clearButton_ = nullptr;
    QTimer* debounce_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QString query_;
    quint64 generation_ = 0;
    View view_ = View::recent;
    std::optional<SearchResults> results_;
    QString error_;
};

} // namespace kv
