#pragma once
// The sheet that turns a session into a new session template: the coach names it, may describe it
// and make it public, and saves. The template takes the session's activity, sport, expected
// duration, classification, intensity, drills and match periods.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/sessions/desktop/components/template_form.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>

namespace kv {

class BrutalistCloseButton;
class BrutalistPrimaryButton;
class BrutalistSecondaryButton;
class BrutalistTextField;
class BrutalistToggleRow;
class KvLabel;
class KvScrollArea;
class SessionModel;
class SessionTemplateModel;
class TextController;

class SaveTemplateSheet : public KvWidget {
    Q_OBJECT
public:
    // navigation takes the success message's "View Templates" to the template library.
    explicit SaveTemplateSheet(const SessionModel& session, KvNavigator& navigation, QWidget* parent = nullptr);
    ~SaveTemplateSheet() override;

    // Opens the sheet over context (a dialog of at most 500 x 600 on desktop-sized windows, else a
    // bottom sheet); completes when it closes.
    static QCoro::Task<void> show(const QWidget* context, const SessionModel& session, KvNavigator& navigation);

    // "Untitled Session Template" and the like: the session's name (or "Untitled Session") and " Template".
    static QString initialName(const SessionModel& session);
    // The source card's line: sport, activity, drill and period counts, joined by "  //  ".
    static QString sessionMeta(const SessionModel& session);
    // The contents card's "WILL BE SAVED" text.
    static QString whatWillBeSavedText(const SessionModel& session);
    // The template a save sends for the values entered now and the creator.
    SessionTemplateModel templateFor(const QString& userId) const;

    const SessionModel& session() const { return *session_; }
    BrutalistTextField* nameField() const { return nameField_; }
    BrutalistTextField* descriptionField() const { return descriptionField_; }
    BrutalistToggleRow* publicToggle() const { return publicToggle_; }
    BrutalistPrimaryButton* saveButton() const { return saveButton_; }
    BrutalistSecondaryButton* cancelButton() const { return cancelButton_; }
    BrutalistCloseButton* closeButton() const { return closeButton_; }
    bool isPublic() const { return isPublic_; }
    bool isSaving() const { return isSaving_; }
    // Runs a save as SAVE TEMPLATE does.
    void save();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    // Tab and Backtab go round the sheet's controls only.
    bool focusNextPrevChild(bool next) override;
    void themeChanged() override;

private:
    QWidget* buildHandle();
    QWidget* buildHeader();
    QWidget* buildSourceSessionCard();
    QWidget* buildContentsCard();
    QWidget* buildFooter();
    void setSaving(bool saving);
    void close();
    bool isStillShown() const;
    static QCoro::Task<void> saveTemplate(QPointer<SaveTemplateSheet> self);

    std::unique_ptr<SessionModel> session_;
    KvNavigator& navigation_;
    // Owned by the sheet, kept alive by a save that outlasts it.
    TextController* nameController_;
    TextController* descriptionController_;
    bool isPublic_ = false;
    bool isSaving_ = false;
    bool focusedOnce_ = false;
    BrutalistTextField* nameField_ = nullptr;
    BrutalistTextField* descriptionField_ = nullptr;
    BrutalistToggleRow* publicToggle_ = nullptr;
    BrutalistPrimaryButton* saveButton_ = nullptr;
    BrutalistSecondaryButton* cancelButton_ = nullptr;
    BrutalistCloseButton* closeButton_ = nullptr;
    TemplateFormFooter actions_{};
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* form_ = nullptr;
    KvScrollArea* scroll_ = nullptr;
    QList<KvLabel*> accentLabels_;
};

} // namespace kv
