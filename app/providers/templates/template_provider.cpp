/*
 * Keeps the list of session templates in step with the filter and the signed-in user, and creates
 * sessions and templates through the service. A filter change is stored first and then starts a
 * refresh, which reads the user and the filter again. The service narrows by activity and sport,
 * and the two "only" flags are applied here to its answer. Changes made through the notifier go to
 * the service first and reload the list only if they succeed. The free functions at the end work
 * on the container and bring the affected holders up to date themselves where needed.
 */
#include "app/providers/templates/template_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/services/service_support.h"
#include "app/services/template_service.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <algorithm>

namespace kv {

namespace {

void templateStateLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

// The signed-in user's id, or none.
std::optional<QString> templateStateUserId(const Ref& ref) {
    // An empty id counts as nobody signed in, so callers need a single check.
    std::optional<UserModel> user = ref.read(userStateProvider);
    if (!user || !user->id || user->id->isEmpty()) return std::nullopt;
    return user->id;
}

// Logs a failure of the exception kind with the prefix; the caller passes it on.
void templateStateLogFailure(const char* prefix, const std::exception_ptr& failure) {
    try {
        // Rethrowing is the way to get at the text of a stored exception. Anything not derived
        // from std::exception is left out of the log, but the caller still has it to pass on.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        templateStateLog(QString::fromUtf8(prefix) + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

// The container is passed as a pointer and used when the refresh runs, so it has to outlive the
// task.
QCoro::Task<void> templateStateRefresh(ProviderContainer* container) {
    co_await container->notifier(templateProvider).refresh();
}

} // namespace

const TemplateFilter kDefaultTemplateFilter{};

// An empty patch field means "keep". For example, a filter with sport "rugby" and a patch naming
// only showPublicOnly keeps "rugby", so this method cannot clear the sport or the activity.
TemplateFilter TemplateFilter::copyWith(const Patch& patch) const {
    TemplateFilter next = *this;
    if (patch.activity) next.activity = patch.activity;
    if (patch.showPublicOnly) next.showPublicOnly = *patch.showPublicOnly;
    if (patch.showSystemOnly) next.showSystemOnly = *patch.showSystemOnly;
    if (patch.sport) next.sport = patch.sport;
    return next;
}

// ---- TemplateNotifier -------------------------------------------------------------------------

TemplateListState TemplateNotifier::build() {
    // The posted call may run after the holder is gone; self is touched only if the guard still
    // says alive.
    auto alive = guard();
    TemplateNotifier* self = this;
    // Started at the next turn, after the loading state is installed.
    ref().container().post([alive, self] {
        if (alive) spawn(self->loadTemplates(), "TemplateNotifier.loadTemplates");
    });
    return TemplateListState::loading();
}

std::shared_ptr<TemplateService> TemplateNotifier::service() const { return ref().read(templateServiceProvider); }

QCoro::Task<void> TemplateNotifier::loadTemplates() {
    auto alive = guard();
    // The newest load wins over every older one still in flight.
    const uint64_t generation = ++loadGeneration_;
    const std::optional<QString> userId = templateStateUserId(ref());
    if (!userId) {
        // Becomes the list's state instead of being thrown. The load number has already gone up,
        // so an older load still in flight cannot overwrite this error.
        setState(TemplateListState::errorOf(ServiceException(QStringLiteral("User not authenticated"))));
        co_return;
    }
    // Copied before the wait, so the flags applied below belong to the same filter as the request,
    // even if the user changes it meanwhile.
    const TemplateFilter filter = ref().read(templateFilterProvider);
    std::shared_ptr<TemplateService> svc = service();
    std::vector<SessionTemplateModel> list;
    std::exception_ptr failure;
    try {
        list = co_await svc->getTemplates(filter.effectiveActivity(), filter.sport, *userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard comes first because loadGeneration_ is a member of the holder. Example: load 1 is
    // waiting when a filter change starts load 2; when answer 1 arrives, 1 differs from 2 and it
    // is dropped, whether it holds a list or a failure.
    if (!alive || generation != loadGeneration_) co_return;
    if (failure) {
        templateStateLogFailure("Error loading templates: ", failure);
        setState(TemplateListState::error(failure));
        co_return;
    }
    // With both flags set the two passes add up, and only templates that are public and also
    // system templates remain.
    if (filter.showPublicOnly)
        list.erase(std::remove_if(list.begin(), list.end(), [](const SessionTemplateModel& t) { return !t.isPublic; }), list.end());
    if (filter.showSystemOnly)
        list.erase(std::remove_if(list.begin(), list.end(), [](const SessionTemplateModel& t) { return !t.isSystemTemplate; }),
                   list.end());
    setState(TemplateListState::data(std::move(list)));
}

// The shown list gives way to the loading state at once. A failed load ends up in the state, so
// the methods below that wait for this do not fail because of it.
QCoro::Task<void> TemplateNotifier::refresh() {
    if (!mounted()) co_return;
    setState(TemplateListState::loading());
    co_await loadTemplates();
}

QCoro::Task<std::optional<QString>> TemplateNotifier::createTemplate(SessionTemplateModel templ) {
    auto alive = guard();
    std::shared_ptr<TemplateService> svc = service();
    QString id;
    std::exception_ptr failure;
    try {
        id = co_await svc->createTemplate(std::move(templ));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        templateStateLogFailure("Error creating template: ", failure);
        // Thrown on after logging, before any reload, so a failed insert leaves the shown list as
        // it was.
        std::rethrow_exception(failure);
    }
    // If the holder was dropped during the insert the reload is skipped, but the template is
    // stored and its id is still returned.
    if (alive) co_await refresh();
    co_return std::optional<QString>(id);
}

// Reads the source template and stores a changed copy through createTemplate, which also reloads
// the list. A failure in that last step is logged there and once more here with this method's
// prefix.
QCoro::Task<std::optional<QString>> TemplateNotifier::duplicateTemplate(QString templateId) {
    auto alive = guard();
    std::optional<QString> copyId;
    std::exception_ptr failure;
    try {
        const std::optional<QString> userId = templateStateUserId(ref());
        // Thrown inside the try so that it is logged like a failure of the service.
        if (!userId) throw ServiceException(QStringLiteral("User not authenticated"));
        std::shared_ptr<TemplateService> svc = service();
        const SessionTemplateModel source = co_await svc->getTemplateDetails(templateId);
        // createTemplate uses the holder's members, so the work must not go on once the holder is
        // gone.
        if (!alive) throw StateError("template list dropped while duplicating");
        // Built field by field from an empty model, so the source's id is not carried over. The
        // copy belongs to the signed-in user and is neither public nor a system template, whatever
        // the source was.
        SessionTemplateModel copy;
        copy.name = source.name + QStringLiteral(" (Copy)");
        copy.description = source.description;
        copy.sport = source.sport;
        copy.activity = source.activity;
        copy.expectedDurationMinutes = source.expectedDurationMinutes;
        copy.createdByUserId = *userId;
        copy.isPublic = false;
        copy.isSystemTemplate = false;
        // A source without a drill list gives a copy without one, while an empty list stays an
        // empty list. Each drill is a new model with name, planned minutes and position.
        if (source.templateDrills) {
            std::vector<TemplateDrillModel> drills;
            for (const TemplateDrillModel& d : *source.templateDrills) {
                TemplateDrillModel n;
                n.name = d.name;
                n.plannedDurationMinutes = d.plannedDurationMinutes;
                n.orderIndex = d.orderIndex;
                drills.push_back(std::move(n));
            }
            copy.templateDrills = std::move(drills);
        }
        copyId = co_await createTemplate(std::move(copy));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        templateStateLogFailure("Error duplicating template: ", failure);
        std::rethrow_exception(failure);
    }
    co_return copyId;
}

// Waits for the delete and then for the reload, so the caller continues with a current list. A
// failure is logged and thrown, and the list is not read again.
QCoro::Task<void> TemplateNotifier::deleteTemplate(QString templateId) {
    auto alive = guard();
    std::shared_ptr<TemplateService> svc = service();
    std::exception_ptr failure;
    try {
        co_await svc->deleteTemplate(std::move(templateId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        templateStateLogFailure("Error deleting template: ", failure);
        std::rethrow_exception(failure);
    }
    if (alive) co_await refresh();
}

QCoro::Task<void> TemplateNotifier::updateTemplate(SessionTemplateModel templ) {
    auto alive = guard();
    std::shared_ptr<TemplateService> svc = service();
    std::exception_ptr failure;
    try {
        co_await svc->updateTemplate(std::move(templ));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        templateStateLogFailure("Error updating template: ", failure);
        std::rethrow_exception(failure);
    }
    // Reads the whole list again instead of replacing one entry, since the change may move the
    // template in or out of the current filter.
    if (alive) co_await refresh();
}

const NotifierProvider<TemplateNotifier> templateProvider;

// ---- TemplateFilterNotifier -------------------------------------------------------------------

void TemplateFilterNotifier::publish(TemplateFilter next) {
    // The new filter must be in place before the refresh starts, because the load reads it from
    // the provider. The refresh is not waited for, so the setters return before the new list is
    // there.
    setState(std::move(next));
    spawn(templateStateRefresh(&ref().container()), "TemplateFilterNotifier.refresh");
}

void TemplateFilterNotifier::setActivity(QString activity) { publish(state().copyWith({.activity = std::move(activity)})); }

// Assigns the field directly, because with copyWith an empty sport would mean "keep the old one"
// and the sport filter could never be switched off.
void TemplateFilterNotifier::setSport(std::optional<QString> sport) {
    TemplateFilter next = state();
    next.sport = std::move(sport);
    publish(std::move(next));
}

void TemplateFilterNotifier::setShowPublicOnly(bool value) { publish(state().copyWith({.showPublicOnly = value})); }

void TemplateFilterNotifier::setShowSystemOnly(bool value) { publish(state().copyWith({.showSystemOnly = value})); }

// Clears the sport and both flags but keeps the chosen activity.
void TemplateFilterNotifier::reset() {
    TemplateFilter next = state();
    next.sport.reset();
    next.showPublicOnly = false;
    next.showSystemOnly = false;
    publish(std::move(next));
}

const NotifierProvider<TemplateFilterNotifier> templateFilterProvider;

// ---- service holder ---------------------------------------------------------------------------

std::shared_ptr<TemplateService> templateService(Ref& ref) { return std::make_shared<TemplateService>(ref.read(graphQLClientProvider)); }

const Provider<std::shared_ptr<TemplateService>> templateServiceProvider(&templateService);

// Creates the session from the template if one is given, otherwise from the record itself. With a
// template, only the record's date is used.
QCoro::Task<std::optional<QString>> createSessionFrom(ProviderContainer* container, SessionModel record,
                                                      std::optional<QString> templateId, std::optional<QString> teamId) {
    std::optional<QString> newId;
    if (templateId) {
        const std::optional<UserModel> user = container->read(userStateProvider);
        if (!user || !user->id || user->id->isEmpty()) throw ServiceException(QStringLiteral("User not authenticated"));
        std::shared_ptr<TemplateService> templates = container->read(templateServiceProvider);
        // A record without a date gives a session dated now.
        const DateTime date = record.date.value_or(DateTime::nowFromSystem());
        const SessionModel created = co_await templates->createSessionFromTemplate(date, *templateId, *user->id);
        newId = created.id;
    } else {
        newId = co_await container->notifier(createSessionStateProvider).addSession(record);
    }
    // Team and players are linked before the session lists are read again, so the reload already
    // finds the links. Without a new id, linking and the team's list are skipped, but the general
    // list is still refreshed.
    if (teamId && newId) co_await linkTeamAndPlayers(container, *newId, *teamId);
    co_await container->notifier(sessionProvider).refresh();
    if (teamId && newId) container->invalidate(teamSessionsProvider(*teamId));
    co_return newId;
}

// Hands the team to the service along with the template and dates the session now. No holder is
// refreshed here; that is left to the caller.
QCoro::Task<SessionModel> createSessionFromTemplate(ProviderContainer* container, QString templateId, QString userId,
                                                    std::optional<QString> teamId) {
    std::shared_ptr<TemplateService> service = container->read(templateServiceProvider);
    co_return co_await service->createSessionFromTemplate(DateTime::nowFromSystem(), templateId, userId, teamId);
}

QCoro::Task<QString> saveNewTemplate(ProviderContainer* container, SessionTemplateModel templ) {
    // The service lives in the coroutine's own frame and so lasts until the insert has been
    // answered.
    TemplateService service(container->read(graphQLClientProvider));
    const QString id = co_await service.createTemplate(std::move(templ));
    // Reached only after a successful insert. The list is marked for a fresh load, and the id is
    // returned without waiting for it.
    container->invalidate(templateProvider);
    co_return id;
}

} // namespace kv
