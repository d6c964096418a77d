#pragma once

#include "app/pages/sessions/desktop/components/session_dialog_form.h"
#include "app/models/session_model.h"
#include "app/models/sport_option_model.h"
#include "platform/base/date_time.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace kv {

class KvButton;
class KvDropdownField;
class KvFormField;
class KvLabel;
class KvFlowLayout;
class ProviderContainer;
class ProviderSubscription;
class SessionDialogSelector;
class TextController;

// The dialog that edits a session's details: name, activity, sport, date and start time, and the
// optional classification, intensity, expected duration and ball in play. SAVE CHANGES writes them
// through the session list state, which refreshes the list and the session's details.
class MacOSEditSessionDialog : public SessionFormDialog {
    Q_OBJECT
public:
    MacOSEditSessionDialog(ProviderContainer* container, SessionModel session, QWidget* parent = nullptr);
    ~MacOSEditSessionDialog() override;

    // Opens the dialog over context; completes when it closes.
    static QCoro::Task<void> show(const QWidget* context, const SessionModel& session);
    // The same, with the outcome: true after a save, none when closed by CANCEL or the close button.
    static QCoro::Task<std::optional<bool>> open(const QWidget* context, SessionModel session);

    // The fixed option lists: stored values in menu order.
    static const QStringList& classificationValues();
    static const QStringList& intensityValues();
    // How a value is shown in its box and menu: its label ("HIGH (RED)") or else itself, in capitals.
    static QString classificationText(const QString& value);
    static QString intensityText(const QString& value);
    // "MAR 14, 2025".
    static QString dateText(const DateTime& date);
    // A time of day as the desktop shows it (12- or 24-hour), in capitals.
    static QString timeText(QTime time, bool use24Hour);
    static bool desktopUses24HourTime();

    // The form as it stands.
    QString name() const;
    QString activity() const { return activity_; }
    std::optional<QString> sport() const { return sport_; }
    DateTime date() const { return date_; }
    QTime startTime() const { return startTime_; }
    std::optional<QString> classification() const { return classification_; }
    std::optional<QString> intensity() const { return intensity_; }
    QString expectedDurationText() const;
    bool ballInPlay() const { return ballInPlay_; }
    bool isSaving() const { return saving_; }
    // The session SAVE CHANGES sends for the form as it stands.
    SessionModel updatedSession() const;
    // The sport choices shown (titles in capitals) and the one selected, if any.
    QStringList sportChoiceTexts() const;
    std::optional<int> selectedSportChoice() const;
    bool showsNoSportsNote() const;

    void setActivity(const QString& activity);
    void setSport(const QString& value);
    void setDate(QDate day);
    void setStartTime(QTime time);
    void setBallInPlay(bool on);
    // A menu entry chosen: 0 is "NONE" (changes nothing), then the options in order.
    void chooseClassification(int entry);
    void chooseIntensity(int entry);
    // Opens the date or time picker and takes what is picked.
    void pickDate();
    void pickTime();
    // SAVE CHANGES.
    void save();

    KvFormField* durationField() const { return durationField_; }
    SessionDialogSelector* timeSelector() const { return timeSelector_; }
    KvDropdownField* classificationField() const { return classificationField_; }
    KvDropdownField* intensityField() const { return intensityField_; }
    QWidget* activityOption(const QString& value) const;
    QWidget* ballInPlaySwitch() const;
    KvButton* saveButton() const { return save_; }

private:
    static QCoro::Task<void> runSave(QPointer<MacOSEditSessionDialog> self);
    static QCoro::Task<void> runDatePicker(QPointer<MacOSEditSessionDialog> self);
    static QCoro::Task<void> runTimePicker(QPointer<MacOSEditSessionDialog> self);
    static bool isOpen(const QPointer<MacOSEditSessionDialog>& self);
    void rebuildSports();
    void refresh();
    void clearNameError();
    void setSaving(bool saving);

    TextController* durationText_;
    QString activity_;
    std::optional<QString> sport_;
    DateTime date_;
    QTime startTime_;
    std::optional<QString> classification_;
    std::optional<QString> intensity_;
    bool ballInPlay_ = false;
    bool saving_ = false;
    std::vector<SportOptionModel> sportOptions_;

    KvFormField* durationField_ = nullptr;
    QList<QWidget*> activityOptions_;
    QWidget* sportArea_ = nullptr;
    QVBoxLayout* sportColumn_ = nullptr;
    QList<QWidget*> sportChoices_;
    QWidget* noSportsNote_ = nullptr;
    SessionDialogSelector* timeSelector_ = nullptr;
    KvDropdownField* classificationField_ = nullptr;
    KvDropdownField* intensityField_ = nullptr;
    QWidget* switch_ = nullptr;
    KvButton* save_ = nullptr;
    std::unique_ptr<ProviderSubscription> sportsWatch_;
};

} // namespace kv
