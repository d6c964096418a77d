#pragma once
// The pod files imported on this computer, one row per session, to replay on the playback page:
// a search over the sessions' names and ids and the players' names, a row per entry (a click selects it and,
// when its file is still there, opens it), forgetting one entry or all of them.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/gps_import/playback_history_provider.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QListView;
class QStackedLayout;

namespace kv {

class KvButtonBase;
class KvLabel;
class KvSearchInput;
class PlaybackHistoryDelegate;

// The shown entries as rows of a list view; the delegate paints them.
class PlaybackHistoryModel : public KvRowsModel<PlaybackHistoryEntry> {
    Q_OBJECT
public:
    explicit PlaybackHistoryModel(QObject* parent = nullptr);
    void setEntries(std::vector<PlaybackHistoryEntry> entries) { setRows(std::move(entries)); }
    const std::vector<PlaybackHistoryEntry>& entries() const { return rows(); }
    QVariant data(const QModelIndex& index, int role) const override;
    const PlaybackHistoryEntry* entry(int row) const;
};

class MacOSPlaybackHistoryPage : public KvWidget {
    Q_OBJECT
public:
    MacOSPlaybackHistoryPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSPlaybackHistoryPage() override;

    // "Session " and the id, its first 12 characters and "..." when longer.
    static QString entryTitle(const QString& sessionId);
    // The session's name, or the title above when it has none.
    static QString entryTitle(const PlaybackHistoryEntry& entry);
    // "1 player", "3 players".
    static QString playerCountText(int count);
    // The initials of the avatars: the first three players' and "+n" for the others.
    static QStringList avatarTexts(const PlaybackHistoryEntry& entry);
    // The status bar's caption.
    static QString statusText(int total, int shown, bool selected);
    // The playback name of an entry opened directly: "Session " and the first 8 characters and "...".
    static QString playbackName(const QString& sessionId);
    // The session's name, or the name above when it has none.
    static QString playbackName(const PlaybackHistoryEntry& entry);

    void filterEntries(const QString& text);
    // A click on the row: selects it and opens it when its file exists.
    void clickRow(int row);
    void removeEntry(int row);
    static QCoro::Task<void> clearHistory(QPointer<MacOSPlaybackHistoryPage> self);
    static QCoro::Task<void> navigateToPlayback(QPointer<MacOSPlaybackHistoryPage> self, PlaybackHistoryEntry entry);
    void refresh();

    bool isLoading() const;
    QString searchText() const { return search_; }
    std::optional<int> selected() const { return selected_; }
    const std::vector<PlaybackHistoryEntry>& allEntries() const { return all_; }
    const std::vector<PlaybackHistoryEntry>& shownEntries() const { return model_->entries(); }
    QString statusCaption() const;
    // What the body shows: "list", "empty", "noResults" or "loading".
    QString bodyKind() const;
    QStringList emptyTexts() const;

    QListView* list() const { return list_; }
    KvSearchInput* searchField() const { return searchField_; }
    KvButtonBase* backButton() const { return back_; }
    KvButtonBase* refreshButton() const { return refresh_; }
    KvButtonBase* clearAllButton() const { return clearAll_; }
    KvButtonBase* clearSearchButton() const { return clearSearch_; }
    // The delete button's place inside a row of the list, in the list's viewport.
    QRect deleteRect(int row) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const PlaybackHistoryState& state);
    void showBody();
    void setSelected(std::optional<int> row);

    ProviderContainer& container_;
    KvNavigator& navigation_;
    ProviderSubscription watch_;
    std::vector<PlaybackHistoryEntry> all_;
    QString search_;
    std::optional<int> selected_;

    PlaybackHistoryModel* model_ = nullptr;
    PlaybackHistoryDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinnerPane_ = nullptr;
    QWidget* emptyPane_ = nullptr;
    KvLabel* emptyTitle_ = nullptr;
    KvLabel* emptyText_ = nullptr;
    QWidget* emptyIcon_ = nullptr;
    KvButtonBase* clearSearch_ = nullptr;
    KvSearchInput* searchField_ = nullptr;
    KvButtonBase* back_ = nullptr;
    KvButtonBase* refresh_ = nullptr;
    KvButtonBase* clearAll_ = nullptr;
    KvLabel* status_ = nullptr;
};

} // namespace kv
