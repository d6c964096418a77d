#pragma once
// The form in which a coach starts a plan: injury type and description (both required) and an
// optional expected return date.

#include "app/pages/return_to_play/sheets/rtp_sheet_frame.h"
#include "platform/base/date_time.h"

#include <QDate>
#include <QStringList>

namespace kv {

class KvFilterChip;

using RtpStartConfirm = std::function<QCoro::Task<void>(QString, QString, std::optional<DateTime>)>;

class RTPStartSheet : public RtpSheetFrame {
    Q_OBJECT
public:
    RTPStartSheet(const QString& playerName, RtpStartConfirm onConfirm, QWidget* parent = nullptr);
    static QCoro::Task<void> show(const QWidget* context, const QString& playerName, RtpStartConfirm onConfirm);
    static const QStringList& commonInjuries();

    struct PickerDates {
        QDate first, initial, last;
    };
    // From now: first now, initial 30 days on, last 365 days on (local dates).
    static PickerDates pickerDates(const DateTime& now);
    // Calendar days from today's local date to the date: today 0, tomorrow 1.
    static int daysUntil(QDate date, const DateTime& now);

    RtpTextField* typeField() const { return type_; }
    RtpTextField* descriptionField() const { return description_; }
    KvFilterChip* injuryChip(const QString& label) const;
    KvButtonBase* dateBox() const { return dateBox_; }
    KvButtonBase* clearDateButton() const { return clear_; }
    QWidget* recoveryLine() const { return recovery_; }
    std::optional<QDate> expectedReturnDate() const { return date_; }
    bool validationOn() const { return validating_; }
    // What the date box shows: the hint or the date as "March 05, 2025".
    QString dateText() const;
    // Runs the date picker as a tap on the date box does.
    void pickExpectedReturnDate();

protected:
    void confirmPressed() override;

private:
    void selectCommonInjury(const QString& label);
    void setDate(std::optional<QDate> date);
    bool validate();
    void followType();
    static QCoro::Task<void> pick(QPointer<RTPStartSheet> self);

    RtpStartConfirm onConfirm_;
    RtpTextField* type_;
    RtpTextField* description_;
    QList<KvFilterChip*> chips_;
    KvButtonBase* dateBox_;
    KvButtonBase* clear_;
    QWidget* recovery_;
    class KvLabel* recoveryText_;
    std::optional<QDate> date_;
    bool validating_ = false;
};

} // namespace kv
