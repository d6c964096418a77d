#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/player_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QVBoxLayout;

namespace kv {

class BrutalistTextField;
class TextController;

// The dialog that enrols more players in a session: the active members of its teams not yet
// enrolled, else the rest of the coach's roster; a name search, one-by-one or visible-at-once
// selection kept across searches, and one enrolment for the selection.
class AddPlayersSheet : public KvWidget {
    Q_OBJECT
public:
    AddPlayersSheet(ProviderContainer& container, QString sessionId, QWidget* parent = nullptr);
    ~AddPlayersSheet() override;
    // Opens the dialog over context with the given holders (none: context's); completes when it
    // closes.
    static QCoro::Task<void> show(const QWidget* context, QString sessionId, ProviderContainer* container = nullptr);

    const QString& sessionId() const { return sessionId_; }
    // The candidates by name, and those the search leaves.
    std::vector<PlayerModel> candidates() const;
    std::vector<PlayerModel> shownPlayers() const;
    const QStringList& selection() const { return selection_; }
    void toggle(const QString& playerId);
    void selectAllShown();
    void clearSelection();
    void setQuery(const QString& query);
    bool isAdding() const { return adding_; }
    static QCoro::Task<void> addSelectedPlayers(QPointer<AddPlayersSheet> self);
    QWidget* rowFor(const QString& playerId) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    enum class Stage { loading, error, empty, content };
    Stage stage(QString* error = nullptr) const;
    int enrolledCount() const;
    void rebuild();
    void scheduleRebuild();

    ProviderContainer& container_;
    QString sessionId_;
    QStringList selection_;
    QString query_;
    bool adding_ = false;
    bool rebuildQueued_ = false;
    TextController* search_;
    BrutalistTextField* searchField_ = nullptr;
    QWidget* searchHost_ = nullptr;
    QVBoxLayout* column_;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
