#pragma once
// The template list of the signed-in user, the filter it is loaded with, and the template
// service holder. The list follows the filter only through the reload each filter change asks for.

#include "app/models/session_model.h"
#include "app/models/session_template_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class TemplateService;

// Which templates the list holds. No equality of its own: every change publishes a new value.
class TemplateFilter {
public:
    struct Patch {
        std::optional<QString> activity{};
        std::optional<bool> showPublicOnly{};
        std::optional<bool> showSystemOnly{};
        std::optional<QString> sport{};
    };
    std::optional<QString> sport;    // none: every sport
    std::optional<QString> activity; // none: "training" when loading
    bool showPublicOnly = false;
    bool showSystemOnly = false;

    // Each given value replaces the current one.
    TemplateFilter copyWith(const Patch& patch) const;
    // The activity the list is loaded for.
    QString effectiveActivity() const { return activity.value_or(QStringLiteral("training")); }
};

// The default filter: every sport, training, no flags.
extern const TemplateFilter kDefaultTemplateFilter;

using TemplateListState = AsyncValue<std::vector<SessionTemplateModel>>;

// The list of templates (without drills) for the current filter, and the changes to templates,
// each followed by a reload.
class TemplateNotifier : public Notifier<TemplateListState> {
public:
    TemplateListState build() override;
    // Publishes loading, then loads the list again.
    QCoro::Task<void> refresh();
    // The new template's id.
    QCoro::Task<std::optional<QString>> createTemplate(SessionTemplateModel templ);
    // A private copy of the template (drills included) named "<name> (Copy)"; the copy's id.
    QCoro::Task<std::optional<QString>> duplicateTemplate(QString templateId);
    QCoro::Task<void> deleteTemplate(QString templateId);
    QCoro::Task<void> updateTemplate(SessionTemplateModel templ);

private:
    QCoro::Task<void> loadTemplates();
    std::shared_ptr<TemplateService> service() const;
    uint64_t loadGeneration_ = 0;
};
extern const NotifierProvider<TemplateNotifier> templateProvider;
// Stores a new template (a session saved as one) and has the template list load again; the new
// template's id. A failure is thrown and the list is left as it is.
QCoro::Task<QString> saveNewTemplate(ProviderContainer* container, SessionTemplateModel templ);

// The filter of the list; each change reloads the list (without waiting for it).
class TemplateFilterNotifier : public Notifier<TemplateFilter> {
public:
    TemplateFilter build() override { return kDefaultTemplateFilter; }
    void setActivity(QString activity);
    // None lists every sport.
    void setSport(std::optional<QString> sport);
    void setShowPublicOnly(bool value);
    void setShowSystemOnly(bool value);
    // Clears the sport and both flags; the activity stays.
    void reset();

private:
    void publish(TemplateFilter next);
};
extern const NotifierProvider<TemplateFilterNotifier> templateFilterProvider;

// A new TemplateService whenever the holder is created.
std::shared_ptr<TemplateService> templateService(Ref& ref);
extern const Provider<std::shared_ptr<TemplateService>> templateServiceProvider;

// A new session from the template for the user, dated now, linked to the team when one is given.
QCoro::Task<SessionModel> createSessionFromTemplate(ProviderContainer* container, QString templateId, QString userId,
                                                    std::optional<QString> teamId);
// The create-session screens' insert: the session from the template for the signed-in user
// (dated the record's date, else now) or, without a template, the record itself; then the team
// and its players linked, the session list refreshed and the team's sessions read afresh. The
// new session's id, when the backend gave one.
QCoro::Task<std::optional<QString>> createSessionFrom(ProviderContainer* container, SessionModel record,
                                                      std::optional<QString> templateId, std::optional<QString> teamId);

} // namespace kv
