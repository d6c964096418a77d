#pragma once
// The sheet that turns a session into a new session template: the coach names it, may describe it
// and make it public, and saves. The template takes the session's activity, sport, expected
// duration, classification, intensity, drills and match periods.

#include "app/design_system/kv_navigator.h"
#include "app/pages/sessions/desktop/components/template_sheet_base.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>

namespace kv {

class KvLabel;
class SessionModel;
class SessionTemplateModel;

class SaveTemplateSheet : public TemplateSheetBase {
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
    KvButton* saveButton() const { return saveButton_; }
    bool isSaving() const { return isSaving_; }
    // Runs a save as SAVE TEMPLATE does.
    void save();

protected:
    void paintEvent(QPaintEvent*) override;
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
    bool isSaving_ = false;
    KvButton* saveButton_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QList<KvLabel*> accentLabels_;
};

} // namespace kv
