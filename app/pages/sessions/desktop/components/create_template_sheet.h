#pragma once
// The dialog that creates a session template from scratch (name, description, activity, sport,
// expected duration, public flag; no drills) or edits one, where the activity and sport are locked.

#include "app/pages/sessions/desktop/components/template_sheet_base.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace kv {

class BrutalistChipGroup;
class BrutalistSegmented;
class SessionTemplateModel;

class CreateTemplateSheet : public TemplateSheetBase {
    Q_OBJECT
public:
    // Create mode with the activity and sport to preselect, or edit mode for a template.
    CreateTemplateSheet(QString activity, std::optional<QString> initialSport, const SessionTemplateModel* sessionTemplate,
                        QWidget* parent = nullptr);
    ~CreateTemplateSheet() override;

    // Opens the sheet in create mode; completes with the new template's id after a create, with
    // nothing when it closed otherwise.
    static QCoro::Task<std::optional<QString>> show(const QWidget* context, QString activity,
                                                    std::optional<QString> initialSport = std::nullopt);
    // Opens the sheet for a template; completes with its id after a save, with nothing otherwise.
    static QCoro::Task<std::optional<QString>> showEdit(const QWidget* context, const SessionTemplateModel& sessionTemplate);

    bool isEditing() const { return editing_ != nullptr; }
    // The template a submit sends for the values entered now and the creator.
    SessionTemplateModel templateFor(const QString& userId) const;

    QString activity() const { return activity_; }
    QString sport() const { return sport_; }
    bool isSubmitting() const { return isSubmitting_; }
    BrutalistTextField* durationField() const { return durationField_; }
    BrutalistSegmented* activityControl() const { return activityControl_; }
    BrutalistChipGroup* sportChips() const { return sportChips_; }
    KvButton* submitButton() const { return submitButton_; }
    // Runs a submit as the primary button does.
    void submit();

protected:
    void paintEvent(QPaintEvent*) override;
    // Tab and Backtab go round the sheet's controls only.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildHeader();
    QWidget* buildForm();
    QWidget* buildFooter();
    void setSubmitting(bool submitting);
    void close(std::optional<QString> result = std::nullopt);
    bool isStillShown() const;
    QString submitLabel() const;
    static QCoro::Task<void> runSubmit(QPointer<CreateTemplateSheet> self);

    std::unique_ptr<SessionTemplateModel> editing_;
    TextController* durationController_;
    QString activity_;
    QString sport_;
    bool isSubmitting_ = false;
    BrutalistTextField* durationField_ = nullptr;
    BrutalistSegmented* activityControl_ = nullptr;
    BrutalistChipGroup* sportChips_ = nullptr;
    KvButton* submitButton_ = nullptr;
};

} // namespace kv
