/*
 * Reads, creates, copies and writes recovery plans, together with their notes, stage history and
 * load entries. A stored row enters through fromRow, a new plan through create; copyWith makes
 * changed copies, and toInsertInput and toUpdateSet produce the columns to save. The stages form
 * an ordered table that supplies their row text, progress and neighbours, while a second table
 * holds the guidelines and target loads. An unknown current stage stops the read with an
 * exception, but an unknown stage inside a nested entry is read as injured.
 */
#include "app/models/return_to_play.h"

#include "app/models/record_support.h"
#include "platform/base/number_format.h"

#include <stdexcept>

namespace kv {

namespace {

struct StageInfo {
    const char* rowText;
    const char* displayName;
    double percent;
};
// The position in this table is the numeric value of RTPStage: info() indexes by it and
// rtpStageFromRowText casts the index back. The order must therefore match the enum, and it also
// decides which stage comes next or before. rowText is what rows store, so changing one makes
// existing rows unreadable or turns their entries into injured.
constexpr StageInfo kStages[] = {
    {"injured", "Injured", 0},
    {"rest", "Complete Rest", 10},
    {"activeRecovery", "Active Recovery", 30},
    {"partialTraining", "Partial Training", 50},
    {"fullTraining", "Full Training", 75},
    {"returnToPlay", "Return to Play", 90},
    {"monitoring", "Post-Return Monitoring", 100},
};
constexpr int kStageCount = int(sizeof(kStages) / sizeof(kStages[0]));

// There is no range check, so the stage must be one of the table's entries.
const StageInfo& info(RTPStage s) { return kStages[int(s)]; }

// Inside the arrays: an absent or unknown stage reads as `injured`.
RTPStage lenientStage(const Json& map, const char* key) {
    auto text = row::optString(map, key);
    if (!text) return RTPStage::injured;
    return rtpStageFromRowText(*text).value_or(RTPStage::injured);
}

template <typename T, typename Read>
std::vector<T> requiredList(const Json& row, const char* key, Read read) {
    // optList returns nullopt for a missing or null key, so this test must come first to make the
    // dereference below valid. An empty array passes and gives an empty vector.
    if (!row.is_object() || !row.contains(key) || !row.at(key).is_array()) {
        // A missing key is reported as "null"; asking for its value with at() would throw a
        // different exception.
        const char* kind = (row.is_object() && row.contains(key)) ? row::kindName(row.at(key)) : "null";
        throw RowFormatException(key, std::string("expected List, got ") + kind);
    }
    return *rec::optList<T>(row, key, read);
}

// Plans hold these times in local time after a read or create, so they are turned back to UTC
// before they are written.
Json utcOrNull(const std::optional<DateTime>& t) {
    return t ? Json(t->toUtc().toIso8601String().toStdString()) : Json(nullptr);
}

Json stageOrNull(const std::optional<RTPStage>& s) {
    return s ? Json(rtpStageRowText(*s).toStdString()) : Json(nullptr);
}

// Pads but never cuts: 7 at width 2 gives "07", and 12345 at width 4 stays "12345".
QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

} // namespace

QString rtpStageRowText(RTPStage s) { return QLatin1String(info(s).rowText); }
QString rtpStageDisplayName(RTPStage s) { return QLatin1String(info(s).displayName); }
double rtpStageProgressPercent(RTPStage s) { return info(s).percent; }

// The match is exact and case-sensitive, so "Rest" finds nothing although "rest" does. Callers
// choose what an unknown text means.
std::optional<RTPStage> rtpStageFromRowText(const QString& text) {
    for (int i = 0; i < kStageCount; ++i) {
        if (text == QLatin1String(kStages[i].rowText)) return RTPStage(i);
    }
    return std::nullopt;
}

std::optional<RTPStage> nextRTPStage(RTPStage s) {
    // From monitoring, index 6, this gives 7, which equals the count, so there is no next stage.
    const int i = int(s) + 1;
    return i < kStageCount ? std::optional<RTPStage>(RTPStage(i)) : std::nullopt;
}

std::optional<RTPStage> previousRTPStage(RTPStage s) {
    // From injured this gives -1, so there is no previous stage.
    const int i = int(s) - 1;
    return i >= 0 ? std::optional<RTPStage>(RTPStage(i)) : std::nullopt;
}

QString dateOnlyText(const DateTime& t) {
    const auto f = t.fields();
    // The sign is split off before padding: year -44 becomes "-0044", where padding the signed
    // number would give "0-44".
    const QString year = f.year < 0 ? QLatin1Char('-') + pad(-f.year, 4) : pad(f.year, 4);
    return year + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2);
}

// ---- elements -----------------------------------------------------------------------------

RTPNote RTPNote::fromJson(const Json& map) {
    RTPNote n;
    n.id = row::reqString(map, "id");
    n.date = row::reqDateTime(map, "date");
    n.note = row::reqString(map, "note");
    n.authorId = row::reqString(map, "author_id");
    n.authorName = row::reqString(map, "author_name");
    // No related stage leaves the member unset, while a text that matches no stage becomes
    // injured.
    if (auto text = row::optString(map, "related_stage")) {
        n.relatedStage = rtpStageFromRowText(*text).value_or(RTPStage::injured);
    }
    return n;
}

Json RTPNote::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["date"] = date.toIso8601String();
    j["note"] = note;
    j["author_id"] = authorId;
    j["author_name"] = authorName;
    j["related_stage"] = stageOrNull(relatedStage);
    return j;
}

RTPNote RTPNote::create(const Values& v, const Clock& clock) {
    // The clock is read once, so the id and the date describe the same moment; 1700000000000
    // milliseconds gives the id "note_1700000000000".
    const DateTime now = clock.now().toLocal();
    RTPNote n;
    n.id = QStringLiteral("note_") + QString::number(now.millisecondsSinceEpoch());
    n.date = now;
    n.note = v.note;
    n.authorId = v.authorId;
    n.authorName = v.authorName;
    n.relatedStage = v.relatedStage;
    return n;
}

// When a plan is being read, a failure here is rethrown with its place in the list, for example
// "stage_history[0].start_date".
RTPStageHistory RTPStageHistory::fromJson(const Json& map) {
    RTPStageHistory h;
    h.stage = lenientStage(map, "stage");
    h.startDate = row::reqDateTime(map, "start_date");
    h.endDate = row::optDateTime(map, "end_date");
    h.daysInStage = row::reqInt(map, "days_in_stage");
    h.notes = row::optString(map, "notes");
    h.successful = row::reqBool(map, "successful");
    return h;
}

// Absent values are written as null under their keys, and fromJson reads them back as absent.
Json RTPStageHistory::toJson() const {
    Json j = Json::object();
    j["stage"] = rtpStageRowText(stage);
    j["start_date"] = startDate.toIso8601String();
    j["end_date"] = row::opt(endDate);
    j["days_in_stage"] = daysInStage;
    j["notes"] = row::opt(notes);
    j["successful"] = successful;
    return j;
}

RTPLoadData RTPLoadData::fromJson(const Json& map) {
    RTPLoadData d;
    d.date = row::reqDateTime(map, "date");
    d.stage = lenientStage(map, "stage");
    d.load = row::reqDouble(map, "load");
    d.targetLoad = row::optDouble(map, "target_load");
    d.sessionType = row::reqString(map, "session_type");
    d.notes = row::optString(map, "notes");
    // Stays optional so that an entry with no verdict differs from one that missed its target.
    d.targetMet = row::optBool(map, "target_met");
    return d;
}

Json RTPLoadData::toJson() const {
    Json j = Json::object();
    j["date"] = date.toIso8601String();
    j["stage"] = rtpStageRowText(stage);
    j["load"] = load;
    j["target_load"] = row::opt(targetLoad);
    j["session_type"] = sessionType;
    j["notes"] = row::opt(notes);
    j["target_met"] = row::opt(targetMet);
    return j;
}

// ---- plan ---------------------------------------------------------------------------------

ReturnToPlayProgression ReturnToPlayProgression::fromRow(const Json& row) {
    // The first bad column throws, so a caller never receives a partly filled plan.
    ReturnToPlayProgression p;
    p.id = row::reqString(row, "id");
    p.playerId = row::reqString(row, "player_id");
    if (const Json* player = row::optObject(row, "player")) {
        QStringList parts;
        try {
            for (const char* key : {"first_name", "last_name"}) {
                auto part = row::optString(*player, key);
                // Blank names are skipped before joining, so a player with only the last name
                // "Smith" gets "Smith" without a leading space.
                if (part && !part->trimmed().isEmpty()) parts << *part;
            }
        } catch (const RowFormatException& e) {
            // The inner read knows only "first_name"; this turns the reported field into
            // "player.first_name".
            rec::rethrowNested("player", e);
        }
        p.playerName = parts.join(QLatin1Char(' '));
    }
    p.injuryType = row::reqString(row, "injury_type");
    p.injuryDescription = rec::idText(row, "injury_description");
    // Not converted to local time: toUpdateSet writes back only the calendar day, and a zone shift
    // near midnight could move it.
    p.injuryDate = row::reqDateTime(row, "injury_date");
    p.expectedReturnDate = rec::optLocalTime(row, "expected_return_date");
    const QString stageText = row::reqString(row, "current_stage");
    const auto stage = rtpStageFromRowText(stageText);
    // Falling back to injured here would restart the plan, and the next save would store that. The
    // exception is not a RowFormatException, so a handler for that type alone does not catch it.
    if (!stage) throw std::invalid_argument("No RTPStage with the row text '" + stageText.toStdString() + "'");
    p.currentStage = *stage;
    // Progress comes from the stage table, not from the row: partialTraining gives 50.
    p.progressPercent = rtpStageProgressPercent(*stage);
    p.stageStartDate = row::reqDateTime(row, "stage_started_at").toLocal();
    // The three lists must be present as arrays even when they have no entries; null or a missing
    // key throws.
    p.stageHistory = requiredList<RTPStageHistory>(row, "stage_history", RTPStageHistory::fromJson);
    p.medicalClearance = row::reqBool(row, "medical_clearance");
    p.medicalClearanceDate = rec::optLocalTime(row, "medical_clearance_date");
    p.medicalNotes = row::optString(row, "medical_notes");
    p.baselineDistanceM = row::optDouble(row, "baseline_distance_m");
    p.notes = requiredList<RTPNote>(row, "notes", RTPNote::fromJson);
    p.loadData = requiredList<RTPLoadData>(row, "load_data", RTPLoadData::fromJson);
    p.isActive = row::reqBool(row, "is_active");
    p.completedDate = rec::optLocalTime(row, "completed_at");
    p.createdAt = row::reqDateTime(row, "created_at").toLocal();
    (void)row::optDateTime(row, "updated_at"); // must be a time when present; not kept
    return p;
}

ReturnToPlayProgression ReturnToPlayProgression::create(const Values& v, const Clock& clock) {
    // One clock reading serves the injury date, the stage start and the creation time, so a new
    // plan has all three equal. The id is not set here, and toInsertInput does not send one.
    const DateTime now = clock.now().toLocal();
    ReturnToPlayProgression p;
    p.playerId = v.playerId;
    p.playerName = v.playerName;
    p.injuryType = v.injuryType;
    p.injuryDescription = v.injuryDescription;
    p.injuryDate = now;
    p.expectedReturnDate = v.expectedReturnDate;
    p.currentStage = RTPStage::injured;
    p.stageStartDate = now;
    // Matches the table's percent for injured; keep the two in step.
    p.progressPercent = 0;
    p.isActive = true;
    p.createdAt = now;
    return p;
}

// Leaves out the id, player, baseline and progress. A progress value set through copyWith is
// therefore lost on saving, and the next read derives it from the stage again.
Json ReturnToPlayProgression::toUpdateSet() const {
    auto list = [](const auto& items) {
        // Starting from an array makes an empty list come out as [], not null, which requiredList
        // would refuse on the next read.
        Json arr = Json::array();
        for (const auto& el : items) arr.push_back(el.toJson());
        return arr;
    };
    Json j = Json::object();
    j["injury_type"] = injuryType;
    j["injury_description"] = injuryDescription;
    j["injury_date"] = dateOnlyText(injuryDate);
    j["expected_return_date"] = expectedReturnDate ? Json(dateOnlyText(*expectedReturnDate)) : Json(nullptr);
    j["current_stage"] = rtpStageRowText(currentStage);
    j["stage_started_at"] = utcOrNull(stageStartDate);
    j["medical_clearance"] = medicalClearance;
    j["medical_clearance_date"] = utcOrNull(medicalClearanceDate);
    j["medical_notes"] = row::opt(medicalNotes);
    j["stage_history"] = list(stageHistory);
    j["notes"] = list(notes);
    j["load_data"] = list(loadData);
    j["is_active"] = isActive;
    j["completed_at"] = utcOrNull(completedDate);
    return j;
}

Json ReturnToPlayProgression::toInsertInput() const {
    Json j = Json::object();
    j["player_id"] = playerId;
    j["baseline_distance_m"] = row::opt(baselineDistanceM);
    // The named object must outlive the loop, because items() only refers to it. Building on the
    // update columns means a column added there is also inserted.
    const Json set = toUpdateSet();
    for (const auto& [key, value] : set.items()) j[key] = value;
    return j;
}

// Absent patch fields keep their values, so an optional such as the completion date can be
// replaced but not cleared. Stage and progress are patched separately: moving a plan from injured
// to rest without also passing 10 leaves its progress at 0.
ReturnToPlayProgression ReturnToPlayProgression::copyWith(const ReturnToPlayProgressionPatch& p) const {
    ReturnToPlayProgression c = *this;
    if (p.baselineDistanceM) c.baselineDistanceM = p.baselineDistanceM;
    if (p.completedDate) c.completedDate = p.completedDate;
    if (p.currentStage) c.currentStage = *p.currentStage;
    if (p.isActive) c.isActive = *p.isActive;
    if (p.loadData) c.loadData = *p.loadData;
    if (p.medicalClearance) c.medicalClearance = *p.medicalClearance;
    if (p.medicalClearanceDate) c.medicalClearanceDate = p.medicalClearanceDate;
    if (p.medicalNotes) c.medicalNotes = p.medicalNotes;
    if (p.notes) c.notes = *p.notes;
    if (p.progressPercent) c.progressPercent = *p.progressPercent;
    if (p.stageHistory) c.stageHistory = *p.stageHistory;
    if (p.stageStartDate) c.stageStartDate = *p.stageStartDate;
    return c;
}

QString ReturnToPlayProgression::toString() const {
    return QStringLiteral("ReturnToPlayProgression(id: ") + id + QStringLiteral(", playerName: ") + playerName +
           QStringLiteral(", currentStage: ") + rtpStageRowText(currentStage) + QStringLiteral(", progress: ") +
           toStringAsFixed(progressPercent, 0) + QStringLiteral("%)");
}

// Built on the first call and kept until the program ends, so callers may hold the reference. Each
// stage needs an entry, since the lookups below use at(), which throws for a missing one.
const std::map<RTPStage, Json>& rtpStageGuidelines() {
    static const std::map<RTPStage, Json> table = [] {
        auto g = [](const char* name, const char* description, double share, const char* duration, const char* criteria,
                    std::vector<std::string> activities) {
            // Every inner pair starts with a string, which makes the JSON library build an object
            // instead of an array. Despite its key, targetLoadPercent is a share from 0 to 1.
            return Json{{"name", name},         {"description", description}, {"targetLoadPercent", share},
                        {"duration", duration}, {"criteria", criteria},       {"activities", activities}};
        };
        return std::map<RTPStage, Json>{
            {RTPStage::injured, g("Injured", "Player is injured and unable to participate", 0.0, "Variable",
                                  "Medical assessment required", {"Rest", "Medical treatment", "Initial assessment"})},
            {RTPStage::rest, g("Complete Rest", "No physical activity, focus on recovery and healing", 0.0, "3-7 days",
                               "Pain-free at rest, inflammation reduced, medical clearance",
                               {"Complete rest", "Ice/heat therapy", "Medication as prescribed"})},
            {RTPStage::activeRecovery,
             g("Active Recovery", "Light movement and general fitness activities", 0.2, "5-7 days",
               "No pain during light activity, full range of motion, medical clearance",
               {"Walking", "Swimming", "Cycling", "Light stretching"})},
            {RTPStage::partialTraining,
             g("Partial Training", "Limited practice with sport-specific movements, no contact", 0.5, "7-14 days",
               "Symptom-free during activity, strength restored, medical clearance",
               {"Individual drills", "Passing", "Non-contact practice", "Skill work"})},
            {RTPStage::fullTraining,
             g("Full Training", "Full practice participation including contact drills", 0.8, "7-14 days",
               "Completed partial training without issues, confidence restored",
               {"Full team practice", "Contact drills", "Small-sided games", "Tactical work"})},
            {RTPStage::returnToPlay,
             g("Return to Play", "Match ready, unrestricted participation", 1.0, "Ongoing",
               "Completed full training successfully, coach and medical approval",
               {"Match participation", "Full training", "Normal competition"})},
            {RTPStage::monitoring,
             g("Post-Return Monitoring", "Close monitoring for re-injury signs over 28 days", 1.0, "28 days",
               "Sustained performance without issues, no re-injury signs",
               {"Normal training", "Match play", "Regular monitoring checks"})},
        };
    }();
    return table;
}

// A baseline of 8000 at partialTraining gives 8000 * 0.5 = 4000. Without a baseline the result is
// absent, which differs from the real target of 0 for injured and rest.
std::optional<double> rtpTargetLoadFor(RTPStage stage, std::optional<double> baseline) {
    if (!baseline) return std::nullopt;
    return *baseline * rtpStageGuidelines().at(stage)["targetLoadPercent"].get<double>();
}

// Takes the name from the guidelines, not from kStages. The two tables hold the same names, so a
// renamed stage must be changed in both.
QString rtpStageLabel(RTPStage stage) {
    return toQString(rtpStageGuidelines().at(stage)["name"].get<std::string>());
}

} // namespace kv
