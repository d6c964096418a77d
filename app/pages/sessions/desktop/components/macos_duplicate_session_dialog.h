#pragma once

#include "app/pages/sessions/desktop/components/session_dialog_form.h"
#include "app/models/session_model.h"
#include "platform/base/date_time.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kv {

class KvButton;
class KvFormField;
class KvLabel;
class ProviderContainer;
class SessionDialogSelector;
class TextController;

// The dialog that copies a session under a new name and date, with or without its teams, players
// and pods and its structure; on success it opens the copy's details page over the current one.
class MacOSDuplicateSessionDialog : public SessionFormDialog {
    Q_OBJECT
public:
    MacOSDuplicateSessionDialog(ProviderContainer* container, SessionModel session, QString sessionId, QWidget* parent = nullptr);
    ~MacOSDuplicateSessionDialog() override;

    // Opens the dialog over context; completes when it closes.
    static QCoro::Task<void> show(const QWidget* context, const SessionModel& session, const QString& sessionId);

    // "Morning Training (Copy)", "Untitled Session (Copy)" without a name.
    static QString initialName(const SessionModel& session);
    // The session's date a week later (now a week later without one).
    static DateTime initialDate(const SessionModel& session, const DateTime& now);
    // "Tuesday, March 3, 2026".
    static QString dateText(const DateTime& date);
    // The badges of the source: the sport in capitals, then TRAINING or MATCH, each when known.
    static QStringList badgeTexts(const SessionModel& session);

    QString newName() const;
    DateTime newDate() const { return newDate_; }
    bool includeTeamsAndPlayers() const { return includeTeams_; }
    bool includeStructure() const { return includeStructure_; }
    bool isBusy() const { return busy_; }

    void setIncludeTeamsAndPlayers(bool on);
    void setIncludeStructure(bool on);
    void setNewDate(const DateTime& date);
    // Opens the date picker and takes the picked day.
    void pickDate();
    // DUPLICATE.
    void duplicate();

    QWidget* teamsOption() const { return teamsOption_; }
    QWidget* structureOption() const { return structureOption_; }
    KvButton* duplicateButton() const { return duplicate_; }

private:
    static QCoro::Task<void> runDuplicate(QPointer<MacOSDuplicateSessionDialog> self);
    static QCoro::Task<void> runDatePicker(QPointer<MacOSDuplicateSessionDialog> self);
    static bool isOpen(const QPointer<MacOSDuplicateSessionDialog>& self);
    void refresh();

    QString sessionId_;
    DateTime newDate_;
    bool includeTeams_ = true;
    bool includeStructure_ = true;
    bool busy_ = false;

    QWidget* teamsOption_ = nullptr;
    QWidget* structureOption_ = nullptr;
    KvButton* duplicate_ = nullptr;
};

} // namespace kv
