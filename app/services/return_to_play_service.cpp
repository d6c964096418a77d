/*
 * Keeps a player's return-to-play plan in the backend: starts it, moves it between stages and
 * records clearance, notes and loads. Starting measures a distance baseline, carries over history
 * and notes from the player's latest plan and inserts a new row. Later changes copy the plan
 * passed in, alter the copy and hand it to store, which updates the row by id and returns the plan
 * as the backend answers it. The plan is not read again before a change, so callers make their
 * next change on the returned plan. Moving forward needs medical clearance, and either stage move
 * withdraws it.
 */
#include "app/services/return_to_play_service.h"

#include "app/services/service_support.h"
#include "platform/base/clock.h"

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

// A macro because adjacent string literals join at compile time, which a const char* could not do.
// The read, insert and update share it so that ReturnToPlayProgression::fromRow gets the same
// columns from each; a column it comes to need is added here once.
#define KV_RTP_FIELDS                                                                                           \
    "id player_id player { first_name last_name } injury_type injury_description injury_date expected_return_date" \
    " current_stage stage_started_at medical_clearance medical_clearance_date medical_notes baseline_distance_m"   \
    " stage_history notes load_data is_active completed_at created_at updated_at"

const char* const kRtpLatest =
    "query GetLatestReturnToPlay($playerId: uuid!) { return_to_play(where: {player_id: {_eq: $playerId}}, order_by:"
    " {created_at: desc}, limit: 1) { " KV_RTP_FIELDS " } }";
// Averages whole-session rows only: no drill id, and full_or_drill either null or FULL. Zero
// distances are left out so they cannot drag the mean down: 4000, 6000 and 0 average 5000. The
// range includes $from and excludes $to.
const char* const kRtpBaseline =
    "query GetPlayerSessionDistanceBaseline($playerId: uuid!, $from: timestamptz!, $to: timestamptz!) {"
    " session_data_aggregate(where: {player_id: {_eq: $playerId}, drill_id: {_is_null: true}, _or: [{full_or_drill:"
    " {_is_null: true}}, {full_or_drill: {_eq: \"FULL\"}}], total_distance_m: {_gt: 0}, session: {date: {_gte: $from,"
    " _lt: $to}, deleted_at: {_is_null: true}}}) { aggregate { count avg { total_distance_m } } } }";
const char* const kRtpInsert =
    "mutation InsertReturnToPlay($object: return_to_play_insert_input!) { insert_return_to_play_one(object: $object) {"
    " " KV_RTP_FIELDS " } }";
const char* const kRtpUpdate =
    "mutation UpdateReturnToPlay($id: uuid!, $set: return_to_play_set_input!) { update_return_to_play_by_pk("
    "pk_columns: {id: $id}, _set: $set) { " KV_RTP_FIELDS " } }";

#undef KV_RTP_FIELDS

QString rtpText(const char* s) { return QString::fromUtf8(s); }

// Where there is no following stage the plan lands on monitoring; rtpBack likewise falls back to
// injured.
RTPStage rtpForward(RTPStage s) { return nextRTPStage(s).value_or(RTPStage::monitoring); }
RTPStage rtpBack(RTPStage s) { return previousRTPStage(s).value_or(RTPStage::injured); }

// Builds the history entry for the stage being left, so it must be given the plan before its stage
// and start date are replaced.
RTPStageHistory rtpClosedStage(const ReturnToPlayProgression& plan, const DateTime& now, QString note, bool successful) {
    RTPStageHistory h;
    h.stage = plan.currentStage;
    h.startDate = plan.stageStartDate;
    h.endDate = now;
    // Integer division drops the part day: 47 hours in a stage is recorded as 1 day.
    h.daysInStage = (now.microsecondsSinceEpoch() - plan.stageStartDate.microsecondsSinceEpoch()) / 86400000000LL;
    h.notes = std::move(note);
    h.successful = successful;
    return h;
}

// Local midnight of the injury day, and local midnight 28 calendar days before it (so that a
// change of daylight saving time in between moves neither end), as UTC text.
std::pair<std::string, std::string> rtpBaselineWindow(const DateTime& injuryDate) {
    const DateTime local = injuryDate.toLocal();
    const DateTime midnight = DateTime::local(local.year(), local.month(), local.day());
    // Counting back from noon leaves room for a clock change. For an injury on 10 April, 28 times
    // 24 hours earlier is 13 March at noon, or at 11:00 if the clocks went forward in between; the
    // date is the same either way. From midnight, that hour would land on 12 March.
    const DateTime noonBefore = DateTime::fromMicrosecondsSinceEpoch(
        DateTime::local(local.year(), local.month(), local.day(), 12).microsecondsSinceEpoch() - 2419200LL * 1000000LL);
    const DateTime from = DateTime::local(noonBefore.year(), noonBefore.month(), noonBefore.day());
    return {from.toUtc().toIso8601String().toStdString(), midnight.toUtc().toIso8601String().toStdString()};
}

} // namespace

QCoro::Task<std::optional<ReturnToPlayProgression>> ReturnToPlayService::getProgression(QString playerId) {
    Json vars = {{"playerId", playerId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRtpLatest), std::move(vars), FetchPolicy::noCache);
    svc::throwOnError(r);
    const Json* list = svc::field(r.data, "return_to_play");
    if (!list || !list->is_array()) throw ServiceException(rtpText("Missing return_to_play in the answer"));
    // No plan yet is a normal result, unlike a missing list, which throws.
    if (list->empty()) co_return std::nullopt;
    co_return ReturnToPlayProgression::fromRow((*list)[0]);
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::startProgression(ReturnToPlayProgression plan) {
    // The window ends at the start of the injury day, so sessions on that day do not count towards
    // the baseline.
    const auto [from, to] = rtpBaselineWindow(plan.injuryDate);
    Json vars = {{"playerId", plan.playerId.toStdString()}, {"from", from}, {"to", to}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kRtpBaseline), std::move(vars), FetchPolicy::noCache);
    svc::throwOnError(r);
    const Json* agg = svc::field(r.data, "session_data_aggregate");
    if (!agg || !agg->contains("aggregate") || !(*agg)["aggregate"].is_object())
        throw ServiceException(rtpText("Missing aggregate in the baseline answer"));
    const Json& avg = (*agg)["aggregate"].value("avg", Json::object());
    // With no matching sessions the average is null, and the plan keeps whatever baseline it came
    // with.
    if (avg.is_object() && avg.contains("total_distance_m") && avg["total_distance_m"].is_number())
        plan.baselineDistanceM = avg["total_distance_m"].get<double>();

    // A re-enrolment keeps what was written about the earlier plan.
    std::optional<ReturnToPlayProgression> earlier = co_await getProgression(plan.playerId);
    if (earlier) {
        // Older entries go first, then those of the new plan: three earlier stages and one new one
        // give four. As the new row holds the joined lists, the next enrolment needs to read only
        // the latest row.
        std::vector<RTPStageHistory> history = earlier->stageHistory;
        history.insert(history.end(), plan.stageHistory.begin(), plan.stageHistory.end());
        std::vector<RTPNote> notes = earlier->notes;
        notes.insert(notes.end(), plan.notes.begin(), plan.notes.end());
        plan.stageHistory = std::move(history);
        plan.notes = std::move(notes);
    }

    Json ins = {{"object", plan.toInsertInput()}};
    QueryResult w = co_await svc::mutate(client_(), QString::fromLatin1(kRtpInsert), std::move(ins), std::nullopt);
    svc::throwOnError(w);
    if (!svc::hasRow(w.data, "insert_return_to_play_one")) throw ServiceException(rtpText("Failed to start return-to-play plan"));
    co_return ReturnToPlayProgression::fromRow(w.data["insert_return_to_play_one"]);
}

// The shared last step of every change after the start; plan.id must name an existing row.
QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::store(ReturnToPlayProgression plan) {
    Json vars = {{"id", plan.id.toStdString()}, {"set", plan.toUpdateSet()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kRtpUpdate), std::move(vars), std::nullopt);
    svc::throwOnError(r);
    // An update that matches no row gives null and not an error. This throws std::logic_error, not
    // ServiceException, so callers handling both must catch both.
    if (!svc::hasRow(r.data, "update_return_to_play_by_pk"))
        throw std::logic_error((rtpText("Return-to-play plan ") + plan.id +
                                rtpText(" was not found or you no longer have access to it")).toStdString());
    co_return ReturnToPlayProgression::fromRow(r.data["update_return_to_play_by_pk"]);
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::progressToNextStage(ReturnToPlayProgression plan, QString notes) {
    // Looks at the plan passed in, so use the one returned by grantMedicalClearance.
    if (!plan.medicalClearance) throw ServiceException(rtpText("Medical clearance required to progress"));
    const DateTime now = Clock::instance().now();
    const RTPStage next = rtpForward(plan.currentStage);
    // Only the step from returnToPlay to monitoring completes the plan, which makes it inactive
    // and dates its completion.
    const bool completes = plan.currentStage == RTPStage::returnToPlay && next == RTPStage::monitoring;
    std::vector<RTPStageHistory> history = plan.stageHistory;
    history.push_back(rtpClosedStage(plan, now, notes, true));
    ReturnToPlayProgression p = plan.copyWith({.currentStage = next,
                                               .isActive = !completes,
                                               .medicalClearance = false,
                                               .progressPercent = rtpStageProgressPercent(next),
                                               .stageHistory = std::move(history),
                                               .stageStartDate = now});
    if (completes) p.completedDate = now;
    co_return co_await store(std::move(p));
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::regressToPreviousStage(ReturnToPlayProgression plan, QString reason) {
    const DateTime now = Clock::instance().now();
    const RTPStage prev = rtpBack(plan.currentStage);
    std::vector<RTPStageHistory> history = plan.stageHistory;
    // Marked unsuccessful, with the reason prefixed, to set it apart from a stage that was passed.
    // Going back needs no clearance.
    history.push_back(rtpClosedStage(plan, now, rtpText("Regressed: ") + reason, false));
    ReturnToPlayProgression p = plan.copyWith({.currentStage = prev,
                                               .medicalClearance = false,
                                               .progressPercent = rtpStageProgressPercent(prev),
                                               .stageHistory = std::move(history),
                                               .stageStartDate = now});
    co_return co_await store(std::move(p));
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::grantMedicalClearance(ReturnToPlayProgression plan,
                                                                                QString medicalNotes) {
    const DateTime now = Clock::instance().now();
    ReturnToPlayProgression p =
        plan.copyWith({.medicalClearance = true, .medicalClearanceDate = now, .medicalNotes = medicalNotes});
    co_return co_await store(std::move(p));
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::addNote(ReturnToPlayProgression plan, QString authorId,
                                                                  QString authorName, QString text) {
    std::vector<RTPNote> notes = plan.notes;
    notes.push_back(RTPNote::create({.authorId = authorId, .authorName = authorName, .note = text,
                                     .relatedStage = plan.currentStage}));
    ReturnToPlayProgression p = plan.copyWith({.notes = std::move(notes)});
    co_return co_await store(std::move(p));
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::addLoadData(ReturnToPlayProgression plan, QString sessionType,
                                                                      double load) {
    RTPLoadData entry;
    entry.date = Clock::instance().now();
    entry.stage = plan.currentStage;
    entry.load = load;
    // The target is fixed when the entry is made, from the current stage and baseline, and stored
    // with it.
    entry.targetLoad = rtpTargetLoadFor(plan.currentStage, plan.baselineDistanceM);
    entry.sessionType = sessionType;
    // Reaching the target exactly counts as met. Without a target, targetMet keeps its default.
    if (entry.targetLoad) entry.targetMet = load >= *entry.targetLoad;
    std::vector<RTPLoadData> loads = plan.loadData;
    loads.push_back(std::move(entry));
    ReturnToPlayProgression p = plan.copyWith({.loadData = std::move(loads)});
    co_return co_await store(std::move(p));
}

QCoro::Task<ReturnToPlayProgression> ReturnToPlayService::removeLoadData(ReturnToPlayProgression plan, RTPLoadData entry) {
    std::vector<RTPLoadData> loads = plan.loadData;
    const Json wanted = entry.toJson();
    // Entries are matched by their whole JSON form, so the caller's copy must equal the stored one
    // in each serialised field. Of identical entries only the first is removed.
    const auto it = std::find_if(loads.begin(), loads.end(), [&wanted](const RTPLoadData& e) { return e.toJson() == wanted; });
    if (it == loads.end()) throw ServiceException(rtpText("That load entry is no longer in the plan"));
    loads.erase(it);
    ReturnToPlayProgression p = plan.copyWith({.loadData = std::move(loads)});
    co_return co_await store(std::move(p));
}

} // namespace kv
