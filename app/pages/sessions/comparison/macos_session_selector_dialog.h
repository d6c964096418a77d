#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"
#include "app/providers/session_comparison/compare_picker_players.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvButton;
class KvButtonBase;
class KvDialog;
class KvFilterChip;
class KvSearchInput;
class OverlayRoute;

// The comparison's picker: which sessions are compared (up to four; every tick goes to the
// selection at once) and which players the player table shows.
class MacOSSessionSelectorDialog : public KvWidget {
    Q_OBJECT
public:
    MacOSSessionSelectorDialog(ProviderContainer& container, ComparePickerMode mode = ComparePickerMode::sessions, QWidget* parent = nullptr);
    ~MacOSSessionSelectorDialog() override;

    // Shows the picker modally over context (a tap outside does not close it) until it closes.
    static QCoro::Task<void> show(const QWidget* context, ProviderContainer& container, ComparePickerMode mode = ComparePickerMode::sessions);
    // The route that presents it: 600 wide, not dismissed by the barrier.
    OverlayRoute* makeRoute();

    ComparePickerMode mode() const { return mode_; }
    bool isPlayersStep() const { return playersStep_; }
    QString title() const;
    KvDialog* frame() const { return frame_; }

    // Sessions step.
    QString activityFilter() const; // in force
    void chooseActivity(const QString& key);
    void setQuery(const QString& query);
    // The listed sessions' titles, in order; the list's message when it shows none.
    QStringList sessionTitles() const;
    QString listMessage() const { return listMessage_; }
    // The row of a listed session by its title, or nullptr.
    KvButtonBase* sessionRow(const QString& title) const;
    bool isRowEnabled(const QString& title) const;
    bool rowSaysMaxReached(const QString& title) const;
    KvSearchInput* searchInput() const { return search_; }
    KvFilterChip* activityChip(const QString& label) const;
    QString countChipText() const { return countText_; }

    // Players step.
    bool playersSeeded() const { return seeded_; }
    QSet<QString> pickedPlayers() const { return picked_; }
    QStringList playerNames() const;
    void togglePlayer(const QString& id);
    void selectAllPlayers();
    void clearPlayers();

    // The footer.
    bool isPrimaryEnabled() const;
    QString primaryLabel() const;
    QString secondaryLabel() const;
    void pressPrimary();
    void pressSecondary();

    // What the sessions step lists: the coach's loaded sessions without a selection, else the
    // team of the first selected session (its loading and error states included).
    struct Source {
        std::vector<QString> selected;
        AsyncValue<std::vector<SessionModel>> sessions = AsyncValue<std::vector<SessionModel>>::loading();
        QString defaultFilter = QStringLiteral("all");
    };
    static Source watchPickerSessions(Ref& ref);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    void buildFrame();
    void refresh();
    void refreshList();
    void refreshPlayers();
    // Replaces the list with an empty one and returns its column.
    QVBoxLayout* freshList();
    void refreshFooter();
    void queueRefresh();
    void maybeSeed();
    void commitPlayerSubset();
    void close();
    std::vector<ComparePickerPlayer> eligible() const;
    bool playersLoading() const;

    ProviderContainer& container_;
    ComparePickerMode mode_;
    QString query_;
    std::optional<QString> filterChoice_;
    bool playersStep_;
    QSet<QString> picked_;
    bool seeded_ = false;
    bool refreshQueued_ = false;
    bool seedQueued_ = false;
    bool closed_ = false;

    std::vector<ProviderSubscription> watches_;
    ProviderSubscription sourceWatch_, playersWatch_;
    KvDialog* frame_ = nullptr;
    QVBoxLayout* root_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* listHolder_ = nullptr;
    KvSearchInput* search_ = nullptr;
    QString listMessage_, countText_;
};

} // namespace kv
