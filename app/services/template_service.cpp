/*
 * Reads, creates, changes and soft-deletes session templates through GraphQL, and turns a template
 * into a planned session. The query texts are constants, and each method fills in the variables,
 * awaits the request, turns a reported error into an exception and then checks that the expected
 * row came back. Failures are logged with the method's name and rethrown, so callers still have to
 * handle them. Creating a session first loads the template through getTemplateDetails, then
 * inserts the session with copies of its drills, and links a team last because the link needs the
 * new session's id.
 */
#include "app/services/template_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// The list and the details query share these columns because both results go through
// SessionTemplateModel::fromJson. The macro is a string literal, so the compiler joins it to the
// text around it, and it is undefined again once the queries are built.
#define KV_TEMPLATE_FIELDS                                                                                      \
    "id name description sport activity is_system_template is_public created_by_user_id expected_duration_minutes" \
    " session_classification session_intensity created_at updated_at"

// A user sees templates they created and public ones, system templates first and then by name.
// Activity and sport are not part of this filter; getTemplates narrows by them afterwards and
// keeps this order.
const char* const kTemplateList =
    "query GET_TEMPLATES($userId: uuid!) { session_templates(where: {deleted_at: {_is_null: true}, _or:"
    " [{created_by_user_id: {_eq: $userId}}, {is_public: {_eq: true}}]}, order_by: [{is_system_template: desc}, {name: asc}])"
    " { " KV_TEMPLATE_FIELDS " } }";
// The deleted_at conditions apply to the drills and periods only. The template itself is looked up
// by key alone, so this query does not exclude one that has been soft-deleted.
const char* const kTemplateDetails =
    "query GET_TEMPLATE_DETAILS($templateId: uuid!) { session_templates_by_pk(id: $templateId) { " KV_TEMPLATE_FIELDS
    " template_drills(where: {deleted_at: {_is_null: true}}, order_by: {order_index: asc}) { id template_id name"
    " planned_duration_minutes order_index created_at updated_at } match_template_periods(where: {deleted_at: {_is_null:"
    " true}}, order_by: {period_number: asc}) { id template_id period_name period_number planned_duration_minutes is_break } } }";
// Drills and periods are nested in the template's insert, so the server gives them the new
// template's id and stores all of it or nothing. Both default to an empty list.
const char* const kTemplateCreate =
    "mutation CREATE_TEMPLATE($name: String!, $description: String, $sport: String!, $activity: String!,"
    " $createdByUserId: uuid!, $isPublic: Boolean, $expectedDurationMinutes: Int, $sessionClassification: String,"
    " $sessionIntensity: String, $ballInPlay: Boolean, $drills: [template_drills_insert_input!]! = [],"
    " $periods: [match_template_periods_insert_input!]! = []) { insert_session_templates_one(object: {name: $name,"
    " description: $description, sport: $sport, activity: $activity, created_by_user_id: $createdByUserId,"
    " is_public: $isPublic, expected_duration_minutes: $expectedDurationMinutes, session_classification:"
    " $sessionClassification, session_intensity: $sessionIntensity, ball_in_play: $ballInPlay, template_drills: {data:"
    " $drills}, match_template_periods: {data: $periods}}) { id name } }";
const char* const kTemplateUpdate =
    "mutation UPDATE_TEMPLATE($id: uuid!, $name: String, $description: String, $sessionClassification: String,"
    " $sessionIntensity: String, $expectedDurationMinutes: Int, $isPublic: Boolean) { update_session_templates_by_pk("
    "pk_columns: {id: $id}, _set: {name: $name, description: $description, session_classification:"
    " $sessionClassification, session_intensity: $sessionIntensity, expected_duration_minutes:"
    " $expectedDurationMinutes, is_public: $isPublic, updated_at: \"now()\"}) { id } }";
// The row is kept and only stamped, after which the list query passes over it because deleted_at
// is no longer null.
const char* const kTemplateDelete =
    "mutation DELETE_TEMPLATE($id: uuid!) { update_session_templates_by_pk(pk_columns: {id: $id}, _set: {deleted_at:"
    " \"now()\"}) { id } }";
const char* const kTemplateCreateSession =
    "mutation CREATE_SESSION_FROM_TEMPLATE($session: sessions_insert_input!) { insert_sessions_one(object: $session)"
    " { id session_drills { id } } }";
// Linking a team that is already linked is not an error: the conflict clause writes the same
// team_id again, and the mutation still returns the row's id.
const char* const kTemplateAddTeam =
    "mutation AddTeamToSession($session_id: uuid!, $team_id: uuid!, $added_by_user_id: uuid) {"
    " insert_session_teams_one(object: {session_id: $session_id, team_id: $team_id, added_by_user_id:"
    " $added_by_user_id}, on_conflict: {constraint: session_teams_session_id_team_id_key, update_columns:"
    " [team_id]}) { id } }";

#undef KV_TEMPLATE_FIELDS

QString templateText(const char* s) { return QString::fromUtf8(s); }

} // namespace

// Maps any activity to one of the two tabs. " Match " gives "match", while "Training", an empty
// text or an unknown activity gives "training", so no template falls outside both tabs.
QString TemplateService::templateActivityTab(const QString& activity) {
    return activity.trimmed().toLower() == QLatin1String("match") ? QStringLiteral("match") : QStringLiteral("training");
}

QCoro::Task<std::vector<SessionTemplateModel>> TemplateService::getTemplates(QString activity, std::optional<QString> sport,
                                                                             QString userId) {
    try {
        // Every template the user may see is read and sorted here: a stored activity or sport
        // written in other letters ("Training", "Soccer"), or an activity other than the two
        // the library shows, must not hide a template.
        Json vars = {{"userId", userId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kTemplateList), std::move(vars));
        svc::throwOnError(r, templateText("Error fetching templates: "));
        std::vector<SessionTemplateModel> list;
        // The requested activity goes through the same mapping as the stored one below, so the two
        // sides can be compared directly.
        const QString tab = templateActivityTab(activity);
        // Without a sport all sports pass. A sport that is given but blank is still a filter and
        // keeps only templates whose own sport is blank.
        const std::optional<QString> wantSport = sport ? std::optional<QString>(sport->trimmed().toLower()) : std::nullopt;
        for (SessionTemplateModel& t : svc::convertRows<SessionTemplateModel>(r.data, "session_templates", "[TemplateService]", &SessionTemplateModel::fromJson)) {
            if (templateActivityTab(t.activity) != tab) continue;
            if (wantSport && t.sport.trimmed().toLower() != *wantSport) continue;
            // The row is moved into the result only after both checks have read from it; moving it
            // earlier would leave them comparing emptied strings.
            list.push_back(std::move(t));
        }
        svc::log(templateText("Fetched ") + QString::number(list.size()) + templateText(" templates for user ") + userId);
        co_return list;
    } catch (const std::exception& e) {
        svc::log(templateText("Error in getTemplates: ") + svc::errorText(e));
        // A bare throw passes on the original exception with its type, so callers can still catch
        // the specific kind.
        throw;
    }
}

QCoro::Task<SessionTemplateModel> TemplateService::getTemplateDetails(QString templateId) {
    try {
        Json vars = {{"templateId", templateId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kTemplateDetails), std::move(vars));
        svc::throwOnError(r, templateText("Error fetching template details: "));
        // A lookup by key answers an unknown id with null data and no error, so throwOnError lets
        // it through and this check has to raise the failure.
        if (!svc::hasRow(r.data, "session_templates_by_pk"))
            throw ServiceException(templateText("Template not found: ") + templateId);
        SessionTemplateModel t = SessionTemplateModel::fromJson(r.data["session_templates_by_pk"]);
        svc::log(templateText("Fetched template details: ") + t.name + templateText(" (") +
                 QString::number(t.templateDrills ? t.templateDrills->size() : 0) + templateText(" drills)"));
        co_return t;
    } catch (const std::exception& e) {
        svc::log(templateText("Error in getTemplateDetails: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<QString> TemplateService::createTemplate(SessionTemplateModel t) {
    try {
        // The list stays an empty array when the template has no drills, which the nested insert
        // accepts as nothing to add.
        Json drills = Json::array();
        if (t.templateDrills)
            for (const auto& d : *t.templateDrills) {
                Json m = d.toJson();
                // These keys belong to the stored row. Dropping them lets a template that was
                // loaded earlier be saved as a new one: its drills get fresh ids and the new
                // template's id, while names, durations and order stay.
                for (const char* k : {"id", "template_id", "created_at", "updated_at", "deleted_at"}) m.erase(k);
                drills.push_back(std::move(m));
            }
        Json periods = Json::array();
        if (t.matchTemplatePeriods)
            for (const auto& p : *t.matchTemplatePeriods) {
                Json m = p.toJson();
                for (const char* k : {"id", "template_id"}) m.erase(k);
                periods.push_back(std::move(m));
            }
        Json vars = {{"name", t.name.toStdString()},
                     {"description", svc::orNull(t.description)},
                     {"sport", t.sport.toStdString()},
                     {"activity", t.activity.toStdString()},
                     {"createdByUserId", t.createdByUserId.toStdString()},
                     {"isPublic", t.isPublic},
                     {"expectedDurationMinutes", svc::orNull(t.expectedDurationMinutes)},
                     {"sessionClassification", svc::orNull(t.sessionClassification)},
                     {"sessionIntensity", svc::orNull(t.sessionIntensity)},
                     {"drills", std::move(drills)},
                     {"periods", std::move(periods)}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kTemplateCreate), std::move(vars), std::nullopt);
        svc::throwOnError(r, templateText("Error creating template: "));
        const Json* row = svc::field(r.data, "insert_session_templates_one");
        // A missing id falls back to a null Json here, so one test covers both an absent and a
        // null id before the text is read.
        if (!row || !row->value("id", Json()).is_string()) throw ServiceException(templateText("Failed to create template"));
        const QString id = toQString((*row)["id"].get<std::string>());
        svc::log(templateText("Created template: ") + t.name + templateText(" (") + id + templateText(")"));
        co_return id;
    } catch (const std::exception& e) {
        svc::log(templateText("Error in createTemplate: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<void> TemplateService::updateTemplate(SessionTemplateModel t) {
    try {
        // Checked before anything is sent, since the id is dereferenced in the next statement and
        // a template that was never saved has none.
        if (!t.id) throw ServiceException(templateText("Template ID is required for update"));
        // A missing description or duration is sent as null, which clears the stored value, so
        // callers should pass the full template and not only what changed. Drills and periods in
        // the model are not saved by this method.
        Json vars = {{"id", t.id->toStdString()},
                     {"name", t.name.toStdString()},
                     {"description", svc::orNull(t.description)},
                     {"expectedDurationMinutes", svc::orNull(t.expectedDurationMinutes)},
                     {"isPublic", t.isPublic}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kTemplateUpdate), std::move(vars), std::nullopt);
        svc::throwOnError(r, templateText("Error updating template: "));
        // An update by key that matches no row returns null without an error, so a wrong id, or a
        // template the user may not change, would otherwise pass as success.
        svc::requireRow(r.data, "update_session_templates_by_pk", templateText("Template"));
        svc::log(templateText("Updated template: ") + t.name + templateText(" (") + *t.id + templateText(")"));
    } catch (const std::exception& e) {
        svc::log(templateText("Error in updateTemplate: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<void> TemplateService::deleteTemplate(QString id) {
    try {
        Json vars = {{"id", id.toStdString()}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kTemplateDelete), std::move(vars), std::nullopt);
        svc::throwOnError(r, templateText("Error deleting template: "));
        // The soft delete is an update on the server, so the result sits under the same field name
        // as in updateTemplate.
        svc::requireRow(r.data, "update_session_templates_by_pk", templateText("Template"));
        svc::log(templateText("Deleted template: ") + id);
    } catch (const std::exception& e) {
        svc::log(templateText("Error in deleteTemplate: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<SessionModel> TemplateService::createSessionFromTemplate(DateTime date, QString templateId, QString userId,
                                                                     std::optional<QString> teamId) {
    try {
        // An unknown template ends the method here, before anything is written. That failure is
        // logged twice, once by getTemplateDetails and once below.
        SessionTemplateModel t = co_await getTemplateDetails(templateId);
        svc::log(templateText("Creating session from template: ") + t.name);
        // The name carries the calendar day as the coach sees it; the instant goes out in UTC.
        const QString day = date.toLocal().toIso8601String().section(QLatin1Char('T'), 0, 0);
        // Everything before the "T" of the local time is the day. For 22:30 UTC on 4 May 2026, a
        // coach two hours ahead gets "Warm-up - 2026-05-05", although the stored date still says 4
        // May.
        const QString name = t.name + templateText(" - ") + day;
        Json drills = Json::array();
        if (t.templateDrills)
            for (const auto& d : *t.templateDrills)
                drills.push_back({{"template_drill_id", svc::orNull(d.id)},
                                  {"name", d.name.toStdString()},
                                  {"planned_duration_minutes", d.plannedDurationMinutes},
                                  {"order_index", d.orderIndex},
                                  {"drill_status", "pending"}});
        // Counted now because the list is moved into the session below and could no longer be
        // relied on for the log line.
        const size_t drillCount = drills.size();
        // The drills travel inside the session's insert, so a session is not left behind without
        // them if one fails. They are copies that keep template_drill_id as a reference.
        Json session = {{"name", name.toStdString()},
                        {"user_id", userId.toStdString()},
                        {"date", date.toUtc().toIso8601String().toStdString()},
                        {"activity", t.activity.toStdString()},
                        {"sport", t.sport.toStdString()},
                        {"template_id", templateId.toStdString()},
                        {"session_status", "planned"},
                        {"expected_duration_minutes", svc::orNull(t.expectedDurationMinutes)},
                        {"session_drills", {{"data", std::move(drills)}}}};
        Json vars = {{"session", std::move(session)}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kTemplateCreateSession), std::move(vars), std::nullopt);
        svc::throwOnError(r, templateText("Error creating session from template: "));
        const Json* row = svc::field(r.data, "insert_sessions_one");
        if (!row || !row->value("id", Json()).is_string())
            throw ServiceException(templateText("Failed to get session ID from mutation result"));
        const QString id = toQString((*row)["id"].get<std::string>());
        svc::log(templateText("Created session from template: ") + id + templateText(" with ") +
                 QString::number(drillCount) + templateText(" drills"));
        // The session is already stored at this point, so an error reported for the link is logged
        // and not thrown. The caller gets the session either way and cannot tell from the result
        // that the team is missing.
        if (teamId) {
            Json link = {{"session_id", id.toStdString()}, {"team_id", teamId->toStdString()}, {"added_by_user_id", userId.toStdString()}};
            QueryResult lr = co_await svc::mutate(client_(), QString::fromLatin1(kTemplateAddTeam), std::move(link), std::nullopt);
            if (lr.exception)
                svc::log(templateText("Warning: failed to link session ") + id + templateText(" to team ") + *teamId +
                         templateText(": ") + lr.exception->toString());
        }
        // The returned model is put together from the values sent, without reading the row back.
        // It has no drills and no columns filled in by the server, and its date is the caller's
        // own and not the UTC form that was stored.
        SessionModel s;
        s.id = id;
        s.name = name;
        s.user_id = userId;
        s.date = date;
        s.activity = t.activity;
        s.sport = t.sport;
        s.expected_duration_minutes = t.expectedDurationMinutes;
        s.template_id = templateId;
        s.session_status = templateText("planned");
        co_return s;
    } catch (const std::exception& e) {
        svc::log(templateText("Error in createSessionFromTemplate: ") + svc::errorText(e));
        throw;
    }
}

} // namespace kv
