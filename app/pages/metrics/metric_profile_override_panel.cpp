/*
 * Lets a user pick a team and edit its speed bands, intensity thresholds and visible columns, then
 * stores the differences from the team's base profile. Choosing a team loads any stored override,
 * applies it to the base and copies the outcome into an editable working state. The controls
 * change that state and then call sync(), which writes it back to the widgets, while rebuildBody()
 * replaces the widgets when the phase changes. Loading, saving and clearing are coroutines, so
 * after each wait they check that the panel still exists; a ticket also discards loads overtaken
 * by a newer choice.
 */
#include "app/pages/metrics/metric_profile_override_panel.h"
#include "app/components/kv_focus_wheel_slider.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr char32_t kOverrideRestoreGlyph = 0xe8b3;
// The smallest gap kept between neighbouring speed boundaries. It equals one slider position of a
// two-decimal slider, which has 20 positions per unit.
constexpr double kBoundaryStep = 0.05;

const QString kOverrideLoadFallback = QStringLiteral("Failed to load profile. Please try again.");
const QString kOverrideSaveFallback = QStringLiteral("Failed to save override. Please try again.");
const QString kOverrideClearFallback = QStringLiteral("Failed to clear override. Please try again.");

// A box with a border in the line colour, for hints and the summary card.
class OverrideBox final : public KvWidget {
public:
    explicit OverrideBox(bool error = false, QWidget* parent = nullptr) : KvWidget(parent), error_(error) {}

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        p.setPen(QPen(error_ ? t.red : t.line, 1));
        p.setBrush(t.raised);
        // Half a pixel of inset centres the one-pixel pen inside the widget, so the border is not
        // cut off at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    bool error_;
};

// A thin rule; two high under section headers.
class OverrideRule final : public KvWidget {
public:
    OverrideRule(int height, bool strong, QWidget* parent = nullptr) : KvWidget(parent), strong_(strong) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), strong_ ? tokens().lineStrong : tokens().line);
    }

private:
    bool strong_;
};

// A thin indeterminate bar while the teams load.
class OverrideProgressBar final : public KvWidget {
public:
    explicit OverrideProgressBar(QWidget* parent = nullptr) : KvWidget(parent) {
        setFixedHeight(3);
        startTimer(30);
    }

protected:
    void timerEvent(QTimerEvent*) override {
        // Each tick adds 0.02, so a pass takes 50 ticks of 30 ms, about 1.5 seconds, and fmod
        // starts the next one.
        phase_ = std::fmod(phase_ + 0.02, 1.0);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
        const double w = width() * 0.3;
        // The block enters from beyond the left edge and leaves at the right. With a width of 100
        // it is 30 wide, starts at -30 for phase 0, is at 35 for phase 0.5 and nears 100 as the
        // phase nears 1.
        p.fillRect(QRectF(phase_ * (width() + w) - w, 0, w, height()), MetricProfileOverridePanel::accentColor());
    }

private:
    double phase_ = 0;
};


QString overrideDecimals(double v, int decimals) { return toStringAsFixed(v, decimals); }

// Hands back the dialog's own task. The answer is optional, and the caller treats an empty one as
// a refusal.
QCoro::Task<std::optional<bool>> overrideConfirmClear(const QWidget* context) {
    auto* text = KvLabel::wrapping(QStringLiteral("This removes the saved override for this team. The metric profile reverts to the "
                                                  "built-in defaults for the sport and age group."),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Clear"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Clear profile override?"), KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("confirmClearProfileOverride"));
    dialog->answerWithButtons();
    return dialog->show<bool>(context);
}

// Keeps the order of the profile's visible columns and skips null entries, so the keys can serve
// directly as the editable column list.
QStringList overrideVisibleKeys(const MetricProfile& p) {
    QStringList keys;
    for (const auto& c : p.visibleColumns)
        if (c) keys << c->key;
    return keys;
}

// A column without margins, its rows `spacing` apart.
QVBoxLayout* overridePanelColumn(QWidget* box, int spacing) {
    return KvFormBuilder::plainColumn(box, spacing);
}

} // namespace

// One labelled slider with its value at the right and a divider below.
struct MetricProfileOverridePanel::Slider {
    // The widgets belong to the Qt parent tree; this struct just points at them and is deleted by
    // the panel.
    QWidget* root = nullptr;
    KvLabel* value = nullptr;
    QSlider* slider = nullptr;
    QString unit;
    double minimum = 0, maximum = 0;
    int decimals = 1;

    // Slider positions per unit: 20 with two decimals, a step of 0.05, and 10 otherwise, a step of
    // 0.1.
    int steps() const { return decimals == 2 ? 20 : 10; }
    void show(double v) {
        // A value outside the slider's range is clamped for display alone; the state keeps the
        // real one. With a minimum of 0.3 and 20 steps, 5.5 reads "5.50" and sits at position 104.
        const double shown = std::clamp(v, minimum, maximum);
        value->setText(overrideDecimals(shown, decimals) + QLatin1Char(' ') + unit);
        // Without the blocker, setValue() would come back through valueChanged as a user edit,
        // mark the state dirty and store the clamped, rounded value.
        const QSignalBlocker block(slider);
        slider->setValue(int(std::lround((shown - minimum) * steps())));
    }
};

QColor MetricProfileOverridePanel::accentColor() { return QColor::fromRgba(0xFFFF4A3D); }

MetricProfileOverridePanel::MetricProfileOverridePanel(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("MetricProfileOverridePanel"));
    KvFormBuilder v(this);
    v.add(_sectionHeader(QStringLiteral("TEAM METRIC PROFILE")));
    v.gap(8);
    auto* intro = KvLabel::wrapping(QStringLiteral("Retune a team's speed bands, intensity cut-offs, and table columns. Saved "
                                                   "overrides apply without an app update."),
                                    KvTheme::sansStyle({.fontSize = 13, .height = 1.45}), KvColor::inkMuted);
    v.add(intro);
    v.gap(16);
    teamsArea_ = new QVBoxLayout;
    teamsArea_->setContentsMargins(0, 0, 0, 0);
    v.add(teamsArea_);
    v.gap(16);
    bodyArea_ = new QVBoxLayout;
    bodyArea_->setContentsMargins(0, 0, 0, 0);
    v.add(bodyArea_);

    // The subscription handles later changes of the team list; the direct call below fills the
    // area for the first time. Both layouts must exist before this point, because followTeams()
    // and rebuildBody() clear and fill them.
    teamsWatch_ = container_.listen(browseableTeamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { followTeams(); });
    followTeams();
    rebuildBody();
}

MetricProfileOverridePanel::~MetricProfileOverridePanel() {
    // The slider records are plain structs outside the Qt object tree, so they are freed here,
    // while their widgets go with the panel's children.
    for (Slider* s : boundaries_) delete s;
    delete amber_;
    delete red_;
}

// ---- text rules ---------------------------------------------------------------------------------

QString MetricProfileOverridePanel::teamEntryText(const TeamModel& team) {
    // Missing or empty parts vanish together with their separator: "Lions", "Rugby" and "U18" give
    // "Lions · Rugby · U18", and without a sport "Lions · U18".
    QString text = team.name && !team.name->isEmpty() ? *team.name : QStringLiteral("Unnamed");
    if (team.sport && !team.sport->isEmpty()) text += QStringLiteral(" · ") + *team.sport;
    if (team.age_group && !team.age_group->isEmpty()) text += QStringLiteral(" · ") + *team.age_group;
    return text;
}

QString MetricProfileOverridePanel::bandLineText(const SpeedBand& band) {
    // A band named "Jog" from 2 to 4 reads "Jog: 2.00–4.00 m/s"; one without an upper limit, from
    // 7, ends as "7.00+ m/s".
    QString text = band.name + QStringLiteral(": ") + overrideDecimals(band.minMs, 2);
    text += band.maxMs ? QStringLiteral("–") + overrideDecimals(*band.maxMs, 2) : QStringLiteral("+");
    return text + QStringLiteral(" m/s");
}

QString MetricProfileOverridePanel::summaryLineText(const MetricProfile& base, const TeamModel& team) {
    QString text = QStringLiteral("Profile: ") + base.id;
    if (team.sport && !team.sport->isEmpty()) text += QStringLiteral("  ·  Sport: ") + *team.sport;
    text += QStringLiteral("  ·  Age: ") + (team.age_group && !team.age_group->isEmpty() ? *team.age_group : QStringLiteral("Senior"));
    return text;
}

// Snaps to the slider's grid. With two decimals 3.47 becomes 69.4, then 69, then 3.45; with one
// decimal it becomes 34.7, then 35, then 3.5.
double MetricProfileOverridePanel::roundToStep(double value, int decimals) {
    const double steps = decimals == 2 ? 20 : 10;
    return std::round(value * steps) / steps;
}

// ---- state --------------------------------------------------------------------------------------

const SpeedBandScheme& MetricProfileOverridePanel::shownBands() const {
    // Needs a base profile whenever no edited bands exist. The reference points into the state, so
    // it must not be read as the old scheme once editedBands has been replaced.
    return state_.editedBands ? *state_.editedBands : state_.baseProfile->speedBands;
}

const IntensityBands& MetricProfileOverridePanel::shownIntensity() const {
    return state_.editedIntensity ? *state_.editedIntensity : state_.baseProfile->intensity;
}

// Makes the given profile the new starting point for edits. It touches no widget, so callers
// follow it with sync() or rebuildBody().
void MetricProfileOverridePanel::takeEffective(const MetricProfile& effective) {
    state_.editedBands = effective.speedBands;
    state_.editedIntensity = effective.intensity;
    state_.editedColumnKeys = overrideVisibleKeys(effective);
    state_.dirty = false;
}

// The team is taken by value because the coroutine may be suspended while followTeams() refills
// the list it came from.
QCoro::Task<void> MetricProfileOverridePanel::_selectTeam(TeamModel team) {
    // Each choice takes a new ticket. If team A holds 1 and team B is chosen during the wait, A
    // resumes with 1 against 2 and ends without touching the state.
    const int ticket = ++loadTicket_;
    state_.selectedTeam = team;
    state_.loading = true;
    state_.errorText.reset();
    rebuildBody();
    QPointer<MetricProfileOverridePanel> self(this);
    std::exception_ptr failure;
    MetricProfile base;
    std::optional<MetricProfileOverride> stored;
    try {
        base = teamBaseMetricProfile(team.sport, team.age_group);
        // Overrides are looked up by team id, so a team without one gets the plain base profile.
        if (team.id && !team.id->isEmpty()) {
            auto load = loadTeamMetricProfileOverride(&container_, *team.id);
            stored = co_await std::move(load);
        }
    } catch (...) {
        // The failure is kept rather than handled here, so that the check below runs before
        // anything touches the panel.
        failure = std::current_exception();
    }
    // Gone from the screen, or another team chosen meanwhile: this load no longer counts.
    if (!self || ticket != loadTicket_) co_return;
    state_.loading = false;
    if (failure) {
        state_.errorText = friendlyMessage(failure, kOverrideLoadFallback);
        rebuildBody();
        co_return;
    }
    state_.baseProfile = base;
    state_.loadedOverride = stored;
    // The editor starts from the effective profile, which is the base with the stored override on
    // top, while baseProfile stays unmodified as the reference for _buildPatch().
    takeEffective(stored ? stored->applyTo(base) : base);
    builtPhase_.reset(); // a new profile may have another number of bands
    rebuildBody();
}

// Moves the boundary between band k and band k + 1, holding it one step away from the boundaries
// on either side. With bands split at 2, 4 and 5.5, k = 1 may range from 2.05 to 5.45, so a
// request for 6 stores 5.45 as the end of band 1 and the start of band 2.
void MetricProfileOverridePanel::_setBoundary(const SpeedBandScheme& drawn, int k, double x) {
    const auto& b = drawn.bands;
    // The last band has no boundary of its own, so k must leave at least one band after it.
    if (k < 0 || k + 1 >= int(b.size())) return;
    const double inf = std::numeric_limits<double>::infinity();
    const double lower = k == 0 ? 0.0 : b[size_t(k - 1)].maxMs.value_or(0.0);
    // Above the last boundary lies the open top band, so nothing limits it from that side here;
    // the slider's own maximum still does.
    const double upper = k + 1 == int(b.size()) - 1 ? inf : b[size_t(k + 1)].maxMs.value_or(inf);
    const double lo = lower + kBoundaryStep, hi = upper - kBoundaryStep;
    // Neighbours too close to leave any room: the boundary keeps its value.
    if (lo > hi) {
        // The slider has already moved under the user's hand, so sync() puts it back to the stored
        // value.
        sync();
        return;
    }
    const double v = std::clamp(x, lo, hi);
    SpeedBandScheme next;
    next.bands.reserve(b.size());
    // The scheme is rebuilt so that it stays contiguous: the first band starts at 0, each later
    // one starts where the band before it ends, and the last has no upper limit. Starts are read
    // from `next`, which already holds the moved boundary.
    for (size_t i = 0; i < b.size(); ++i) {
        SpeedBand band = b[i];
        if (i == 0) band.minMs = 0;
        else if (int(i) == k + 1) band.minMs = v;
        else band.minMs = next.bands[i - 1].maxMs.value_or(0.0);
        if (int(i) == k) band.maxMs = v;
        if (i + 1 == b.size()) band.maxMs.reset();
        next.bands.push_back(band);
    }
    // `drawn` can refer to this very member, which is why the new scheme is built apart and
    // `drawn` is not read after the assignment.
    state_.editedBands = next;
    state_.dirty = true;
    sync();
}

void MetricProfileOverridePanel::_setAmber(double a) {
    // Taken as a copy, since the reference from shownIntensity() may name the object that is
    // replaced below.
    const IntensityBands drawn = shownIntensity();
    // Amber must stay below red. With red at 12, dragging amber to 15 stores 11, and sync() moves
    // the slider there.
    if (a >= drawn.redMinHmldPerMin) a = drawn.redMinHmldPerMin - 1;
    state_.editedIntensity = drawn.copyWith({.amberMinHmldPerMin = a});
    state_.dirty = true;
    sync();
}

void MetricProfileOverridePanel::_setRed(double r) {
    const IntensityBands drawn = shownIntensity();
    // The mirror of the amber rule: with amber at 8, dragging red to 7 stores 9.
    if (r <= drawn.amberMinHmldPerMin) r = drawn.amberMinHmldPerMin + 1;
    state_.editedIntensity = drawn.copyWith({.redMinHmldPerMin = r});
    state_.dirty = true;
    sync();
}

void MetricProfileOverridePanel::_toggleColumn(const QString& key, bool selected) {
    QStringList keys = state_.editedColumnKeys;
    if (selected) {
        // The check prevents a duplicate key, which would inflate the "columns shown" count.
        if (!keys.contains(key)) keys << key;
    } else {
        keys.removeAll(key);
    }
    state_.editedColumnKeys = keys;
    state_.dirty = true;
    sync();
}

void MetricProfileOverridePanel::_resetEdits() {
    if (!state_.baseProfile) return;
    const MetricProfile& base = *state_.baseProfile;
    // Reset returns to the last loaded or saved override, not to the base profile; the base is
    // used when no override exists.
    takeEffective(state_.loadedOverride ? state_.loadedOverride->applyTo(base) : base);
    sync();
}

// Holds just what differs from the base, with the base itself standing in for parts that have no
// edited value. Edits that match the base give an empty patch, which _save() treats as a removal.
MetricProfilePatch MetricProfileOverridePanel::_buildPatch(const MetricProfile& base) const {
    return MetricProfilePatch::diff(base, state_.editedIntensity.value_or(base.intensity), state_.editedBands.value_or(base.speedBands),
                                    state_.editedColumnKeys);
}

QCoro::Task<void> MetricProfileOverridePanel::_save() {
    if (!state_.selectedTeam || !state_.selectedTeam->id || state_.selectedTeam->id->isEmpty() || !state_.baseProfile || state_.saving)
        co_return;
    QPointer<MetricProfileOverridePanel> self(this);
    // The team is copied before the wait, because the selection in the state can change while the
    // coroutine is suspended.
    const TeamModel team = *state_.selectedTeam;
    const QString teamId = *team.id;
    // Set before the first wait, so a second tap on save returns at the guard above. The sync()
    // that follows shows the busy button.
    state_.saving = true;
    sync();
    const MetricProfilePatch patch = _buildPatch(*state_.baseProfile);
    std::exception_ptr failure;
    std::optional<MetricProfileOverride> stored;
    try {
        // An empty patch means the edits equal the base, so the stored record is deleted instead
        // of saved. `stored` then stays empty, and the panel afterwards counts as having no
        // override.
        if (patch.isEmpty()) {
            auto remove = deleteTeamMetricProfileOverride(&container_, teamId);
            co_await std::move(remove);
        } else {
            MetricProfileOverride record;
            record.teamId = teamId;
            record.sport = team.sport;
            record.ageGroup = team.age_group;
            record.overrides = patch;
            // The label falls back to the team id when the team has no name.
            record.label = QStringLiteral("Custom — ") + (team.name && !team.name->isEmpty() ? *team.name : teamId);
            auto save = saveTeamMetricProfileOverride(&container_, record);
            stored = co_await std::move(save);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The panel is checked first because _writeSettled() is a member call. After a failure the
    // edits stay in place and dirty, so the user can try again.
    if (!self || !_writeSettled(failure, kOverrideSaveFallback)) co_return;
    state_.loadedOverride = stored;
    state_.dirty = false;
    sync();
    StandardSnackbarVariants::success(this, patch.isEmpty() ? QStringLiteral("No changes from defaults — override cleared")
                                                            : QStringLiteral("Profile override saved"));
}

QCoro::Task<void> MetricProfileOverridePanel::_clear() {
    if (!state_.selectedTeam || !state_.selectedTeam->id || state_.selectedTeam->id->isEmpty() || !state_.baseProfile || state_.saving)
        co_return;
    QPointer<MetricProfileOverridePanel> self(this);
    // The id is copied before the dialog opens, so the deletion applies to the team the question
    // was asked about.
    const QString teamId = *state_.selectedTeam->id;
    const std::optional<bool> answer = co_await overrideConfirmClear(this);
    // Closing without an answer counts as a no, and nothing has been changed up to this point.
    if (!self || !answer.value_or(false)) co_return;
    state_.saving = true;
    sync();
    std::exception_ptr failure;
    try {
        auto remove = deleteTeamMetricProfileOverride(&container_, teamId);
        co_await std::move(remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_writeSettled(failure, kOverrideClearFallback)) co_return;
    state_.loadedOverride.reset();
    // The working copy goes back to the base as well, which also drops unsaved edits.
    takeEffective(*state_.baseProfile);
    sync();
    StandardSnackbarVariants::success(this, QStringLiteral("Override cleared — using code defaults"));
}

// Shared end of a save or clear. On failure it refreshes the panel and shows the message; on
// success it leaves sync() to the caller, which still has state to update.
bool MetricProfileOverridePanel::_writeSettled(const std::exception_ptr& failure, const QString& fallback) {
    state_.saving = false;
    if (!failure) return true;
    sync();
    StandardSnackbarVariants::error(this, friendlyMessage(failure, fallback));
    return false;
}

// ---- drawing ------------------------------------------------------------------------------------

static void overrideClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deletion is deferred to the event loop, so a widget whose signal is still being handled
        // is not destroyed under its own call.
        if (QWidget* w = item->widget()) w->deleteLater();
        else if (QLayout* inner = item->layout()) overrideClearLayout(inner);
        // takeAt() hands over ownership of the item. For a nested layout the item is that layout
        // itself, so this also frees it once it has been emptied.
        delete item;
    }
}

void MetricProfileOverridePanel::followTeams() {
    overrideClearLayout(teamsArea_);
    // The old dropdown is now waiting for deletion, and sync() would otherwise still write to it.
    teamDropdown_ = nullptr;
    const AsyncValue<std::vector<TeamModel>>& teams = container_.read(browseableTeamsProvider);
    // The progress bar and the error below appear just when there is no value yet, so a reload or
    // a failed reload keeps the earlier teams selectable.
    if (teams.isLoading() && !teams.hasValue()) {
        teamsArea_->addWidget(new OverrideProgressBar);
        return;
    }
    if (teams.hasError() && !teams.hasValue()) {
        auto* error = KvLabel::wrapping(QStringLiteral("Could not load teams: ") + teams.errorText(), KvTheme::sansStyle({.fontSize = 12}),
                                        KvColor::red);
        error->setReadableOn(KvColor::background);
        teamsArea_->addWidget(error);
        return;
    }
    // This list and the dropdown labels share their indexes, so they must be filled together.
    // Teams without an id are left out, because an override is stored under the team id.
    offeredTeams_.clear();
    for (const TeamModel& t : teams.valueOrNull() ? *teams.valueOrNull() : std::vector<TeamModel>{})
        if (t.id && !t.id->isEmpty()) offeredTeams_.push_back(t);
    if (offeredTeams_.empty()) {
        teamsArea_->addWidget(_hint(QStringLiteral("No teams available to configure.")));
        return;
    }
    QStringList labels;
    std::optional<int> current;
    for (int i = 0; i < int(offeredTeams_.size()); ++i) {
        labels << teamEntryText(offeredTeams_[size_t(i)]);
        // The selection is found again by id, so it survives a reload that reorders the teams. If
        // the team is no longer offered, the dropdown shows no choice.
        if (state_.selectedTeam && state_.selectedTeam->id == offeredTeams_[size_t(i)].id) current = i;
    }
    teamDropdown_ = new KvDropdownField(QStringLiteral("TEAM"), labels, current);
    teamDropdown_->setObjectName(QStringLiteral("overrideTeamDropdown"));
    connect(teamDropdown_, &KvDropdownField::changed, this, [this](int i) {
        if (i < 0 || i >= int(offeredTeams_.size())) return;
        spawn(_selectTeam(offeredTeams_[size_t(i)]), "MetricProfileOverridePanel.selectTeam");
    });
    teamsArea_->addWidget(teamDropdown_);
}

// Works out the phase from the state, with loading ranking above an error and an error above the
// editor. It replaces the widgets unless the editor is already up, in which case sync() is enough.
void MetricProfileOverridePanel::rebuildBody() {
    Phase phase = Phase::noTeam;
    if (!state_.selectedTeam) phase = Phase::noTeam;
    else if (state_.loading) phase = Phase::loading;
    else if (state_.errorText) phase = Phase::failed;
    else if (state_.baseProfile) phase = Phase::editing;
    if (builtPhase_ == phase && phase == Phase::editing) {
        sync();
        return;
    }
    overrideClearLayout(bodyArea_);
    hint_ = nullptr;
    // The widgets were handed to deleteLater() above, so the records and pointers to them are
    // dropped at once to keep sync() and styleSliders() away from them.
    for (Slider* s : boundaries_) delete s;
    boundaries_.clear();
    delete amber_;
    delete red_;
    amber_ = red_ = nullptr;
    bandLines_.clear();
    chips_.clear();
    // Recorded before sync() at the end, which fills the editor's widgets just when this says
    // editing.
    builtPhase_ = phase;
    switch (phase) {
    case Phase::noTeam: bodyArea_->addWidget(_hint(QStringLiteral("Select a team to view and edit its metric profile."))); break;
    case Phase::loading: {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* spinner = new KvSpinner(28, 2.5);
        spinner->setColor(accentColor());
        spinner->setObjectName(QStringLiteral("overrideLoading"));
        row->addWidget(spinner);
        row->addStretch(1);
        bodyArea_->addLayout(row);
        break;
    }
    case Phase::failed: bodyArea_->addWidget(_hint(*state_.errorText, true)); break;
    case Phase::editing: bodyArea_->addWidget(_buildEditor()); break;
    }
    sync();
}

QWidget* MetricProfileOverridePanel::_sectionHeader(const QString& title) {
    auto* box = new QWidget;
    auto* v = overridePanelColumn(box, 6);
    v->addWidget(new KvLabel(title, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800, .letterSpacing = 1.2}), KvColor::ink));
    v->addWidget(new OverrideRule(2, false));
    return box;
}

QWidget* MetricProfileOverridePanel::_hint(const QString& text, bool error) {
    auto* box = new OverrideBox(error);
    KvFormBuilder v(box, QMargins(14, 12, 14, 12), -1);
    auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), error ? KvColor::red : KvColor::inkMuted);
    label->setReadableOn(KvColor::raised);
    v.add(label);
    // Remembers the latest hint label for hintText().
    hint_ = label;
    return box;
}

MetricProfileOverridePanel::Slider* MetricProfileOverridePanel::_slider(const QString& label, std::function<void(double)> onChanged,
                                                                        const QString& unit, double maximum, double minimum,
                                                                        int decimals) {
    // The caller takes over the record and has to store it where rebuildBody() and the destructor
    // delete it.
    auto* s = new Slider;
    s->unit = unit;
    s->minimum = minimum;
    s->maximum = maximum;
    s->decimals = decimals;
    s->root = new QWidget;
    KvFormBuilder v(s->root, QMargins(0, 4, 0, 4), 4);
    auto* row = new QHBoxLayout;
    auto* name = new KvLabel(label, KvTheme::sansStyle({.fontSize = 13}), KvColor::ink);
    row->addWidget(name, 1);
    // The accent as a text colour, lifted where the theme's background needs it.
    s->value = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 13, .fontWeight = 700}), KvColor::accent);
    s->value->setReadableOn(KvColor::background);
    row->addWidget(s->value);
    v.add(row);
    s->slider = new KvFocusWheelSlider(Qt::Horizontal);
    s->slider->setAccessibleName(label);
    s->slider->setFocusPolicy(Qt::StrongFocus);
    // QSlider works in whole numbers, so the range is scaled by the steps per unit: 4 to 25 with
    // one decimal gives 0 to 210, and 0.3 to 12 with two gives 0 to 234.
    s->slider->setRange(0, int(std::lround((maximum - minimum) * s->steps())));
    s->slider->setSingleStep(1);
    // A page step moves the value by one whole unit.
    s->slider->setPageStep(s->steps());
    const int steps = s->steps();
    // The lambda captures plain values rather than the record, which may be deleted before the
    // slider widget is. Position 104 with a minimum of 0.3 and 20 steps gives back 5.5, and the
    // rounding removes floating-point residue.
    connect(s->slider, &QSlider::valueChanged, this, [minimum, steps, decimals, onChanged = std::move(onChanged)](int position) {
        onChanged(roundToStep(minimum + double(position) / steps, decimals));
    });
    v.add(s->slider);
    v.add(new OverrideRule(1, false));
    return s;
}

QWidget* MetricProfileOverridePanel::_buildSummaryCard() {
    auto* card = new OverrideBox;
    KvFormBuilder v(card, QMargins(16, 14, 16, 14), 6);
    // The labels start empty here and in the other editor parts; the sync() at the end of
    // rebuildBody() fills them.
    teamName_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 800, .letterSpacing = 0.6}), KvColor::ink);
    teamName_->setEllipsis(true);
    badge_ = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.8}), KvColor::inkMuted);
    badge_->setObjectName(QStringLiteral("overrideBadge"));
    v.row(-1, [&](KvFormBuilder& top) { top.add(teamName_, 1).add(badge_); });
    summary_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted);
    summary_->setReadableOn(KvColor::raised);
    v.add(summary_);
    return card;
}

QWidget* MetricProfileOverridePanel::_buildIntensityEditor() {
    auto* box = new QWidget;
    auto* v = overridePanelColumn(box, 4);
    v->addWidget(_sectionHeader(QStringLiteral("INTENSITY BANDS")));
    // The ranges of the two sliders overlap, so they cannot keep amber below red by themselves;
    // _setAmber() and _setRed() do that.
    amber_ = _slider(QStringLiteral("AMBER threshold"), [this](double a) { _setAmber(a); }, QStringLiteral("HMLD/min"), 25, 4);
    red_ = _slider(QStringLiteral("RED threshold"), [this](double r) { _setRed(r); }, QStringLiteral("HMLD/min"), 30, 6);
    v->addWidget(amber_->root);
    v->addWidget(red_->root);
    return box;
}

QWidget* MetricProfileOverridePanel::_buildSpeedBandEditor() {
    auto* box = new QWidget;
    auto* v = overridePanelColumn(box, 4);
    v->addWidget(_sectionHeader(QStringLiteral("SPEED BANDS")));
    const auto& bands = shownBands().bands;
    for (size_t i = 0; i < bands.size(); ++i) {
        auto* line = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 12}), KvColor::ink);
        bandLines_.push_back(line);
        v->addWidget(line);
    }
    v->addSpacing(8);
    // There is one slider fewer than bands: four bands give three boundaries. Writing the test as
    // k + 1 < size also copes with an empty list, where size - 1 would wrap around.
    for (size_t k = 0; k + 1 < bands.size(); ++k) {
        const QString label = QStringLiteral("Boundary %1 (%2 → %3)").arg(k + 1).arg(bands[k].name, bands[k + 1].name);
        const int index = int(k);
        // shownBands() is called at the time of the drag, so each move starts from the latest
        // edits and not from the scheme the editor was built with.
        Slider* s = _slider(label, [this, index](double x) { _setBoundary(shownBands(), index, x); }, QStringLiteral("m/s"), 12, 0.3, 2);
        boundaries_.push_back(s);
        v->addWidget(s->root);
    }
    return box;
}

QWidget* MetricProfileOverridePanel::_buildColumnEditor() {
    auto* box = new QWidget;
    auto* v = overridePanelColumn(box, 8);
    v->addWidget(_sectionHeader(QStringLiteral("VISIBLE COLUMNS")));
    columnCount_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700}), KvColor::accent);
    columnCount_->setReadableOn(KvColor::background);
    v->addWidget(columnCount_);
    auto* chipsHolder = new QWidget;
    auto* flow = new KvFlowLayout(chipsHolder, 8, 8);
    flow->setStartAligned(true);
    // Goes through the base profile's full column list, so hidden columns get a chip too and can
    // be switched on.
    for (const auto& column : state_.baseProfile->allColumns) {
        if (!column) continue;
        auto* chip = new KvFilterChip(column->label);
        chip->setObjectName(QStringLiteral("overrideColumn_") + column->key);
        const QString key = column->key;
        // The new selection is derived from the state at the time of the tap, not from how the
        // chip looks.
        connect(chip, &KvFilterChip::tapped, this, [this, key] { _toggleColumn(key, !state_.editedColumnKeys.contains(key)); });
        chips_.emplace_back(key, chip);
        flow->addWidget(chip);
    }
    v->addWidget(chipsHolder);
    return box;
}

QWidget* MetricProfileOverridePanel::_buildActions() {
    auto* box = new QWidget;
    auto* v = overridePanelColumn(box, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    reset_ = KvButton::secondary(QStringLiteral("RESET"));
    save_ = KvButton::primary(QStringLiteral("SAVE OVERRIDE"));
    for (QWidget* b : {static_cast<QWidget*>(reset_), static_cast<QWidget*>(save_)}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b, 1);
    }
    v->addLayout(row);
    clear_ = KvButton::secondary(QStringLiteral("CLEAR OVERRIDE"), KvIcon::material(kOverrideRestoreGlyph));
    clear_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(clear_);
    connect(reset_, &KvButtonBase::tapped, this, [this] { _resetEdits(); });
    // Saving and clearing wait for results, so they are spawned as tasks, while reset works on
    // loaded state and runs directly.
    connect(save_, &KvButtonBase::tapped, this, [this] { spawn(_save(), "MetricProfileOverridePanel.save"); });
    connect(clear_, &KvButtonBase::tapped, this, [this] { spawn(_clear(), "MetricProfileOverridePanel.clear"); });
    return box;
}

QWidget* MetricProfileOverridePanel::_buildEditor() {
    auto* editor = new QWidget;
    editor->setObjectName(QStringLiteral("overrideEditor"));
    KvFormBuilder v(editor, {}, 20);
    v.add(_buildSummaryCard());
    v.add(_buildIntensityEditor());
    v.add(_buildSpeedBandEditor());
    v.add(_buildColumnEditor());
    v.add(_buildActions());
    // Comes after the sliders have been created, because the style sheet is set on each of them.
    styleSliders();
    return editor;
}

// Every shown value follows the state; the structure stays, so a dragged slider keeps its grip.
void MetricProfileOverridePanel::sync() {
    if (teamDropdown_) {
        std::optional<int> current;
        for (int i = 0; i < int(offeredTeams_.size()); ++i)
            if (state_.selectedTeam && state_.selectedTeam->id == offeredTeams_[size_t(i)].id) current = i;
        // Set just when the value differs, so an unchanged dropdown is left alone on each edit.
        if (teamDropdown_->value() != current) teamDropdown_->setValue(current);
    }
    // The dropdown above is kept up to date in every phase, but the widgets below exist just while
    // the editor is built.
    if (builtPhase_ != Phase::editing || !state_.baseProfile || !state_.selectedTeam) return;
    const TeamModel& team = *state_.selectedTeam;
    teamName_->setText(team.name && !team.name->isEmpty() ? team.name->toUpper() : QStringLiteral("TEAM"));
    // A stored record whose patch is empty changes nothing, so the badge still reads as the
    // default. The clear button further down goes by the record itself and stays visible.
    const bool active = state_.loadedOverride && state_.loadedOverride->overrides.isNotEmpty();
    badge_->setText(active ? QStringLiteral("OVERRIDE ACTIVE") : QStringLiteral("CODE DEFAULT"));
    badge_->setColorRole(active ? KvColor::accent : KvColor::inkMuted);
    badge_->setReadableOn(KvColor::raised);
    summary_->setText(summaryLineText(*state_.baseProfile, team));

    const IntensityBands& intensity = shownIntensity();
    amber_->show(intensity.amberMinHmldPerMin);
    red_->show(intensity.redMinHmldPerMin);
    const auto& bands = shownBands().bands;
    for (size_t i = 0; i < bandLines_.size() && i < bands.size(); ++i)
        if (bandLines_[i]) bandLines_[i]->setText(bandLineText(bands[i]));
    // Slider k shows the upper end of band k, the value _setBoundary() stores for that index. The
    // loops stop at the shorter list.
    for (size_t k = 0; k < boundaries_.size() && k < bands.size(); ++k) boundaries_[k]->show(bands[k].maxMs.value_or(0.0));

    columnCount_->setText(QStringLiteral("%1 of %2 columns shown").arg(state_.editedColumnKeys.size()).arg(state_.baseProfile->allColumns.size()));
    for (auto& [key, chip] : chips_)
        if (chip) chip->setSelected(state_.editedColumnKeys.contains(key));

    // Reset and save need unsaved edits and no write under way; clearing just needs the latter.
    const bool canAct = state_.dirty && !state_.saving;
    reset_->setActive(canAct);
    save_->setActive(canAct);
    save_->setBusy(state_.saving);
    clear_->setVisible(state_.loadedOverride.has_value());
    clear_->setActive(!state_.saving);
}

void MetricProfileOverridePanel::styleSliders() {
    const KvTokens& t = tokens();
    const QString sheet = DesktopStyling::sliderStyleSheet(t, accentColor());
    for (Slider* s : boundaries_) s->slider->setStyleSheet(sheet);
    // Outside the editor both pointers are null and the boundary list is empty, so a theme change
    // then does nothing here.
    for (Slider* s : {amber_, red_})
        if (s) s->slider->setStyleSheet(sheet);
}

// The style sheet has the theme's colours written into it, so it must be generated again for a new
// theme.
void MetricProfileOverridePanel::themeChanged() { styleSliders(); }

// ---- test access --------------------------------------------------------------------------------

QSlider* MetricProfileOverridePanel::amberSlider() const { return amber_ ? amber_->slider : nullptr; }
QSlider* MetricProfileOverridePanel::redSlider() const { return red_ ? red_->slider : nullptr; }
QSlider* MetricProfileOverridePanel::boundarySlider(int index) const {
    // An index outside the built sliders gives null, as does a call while no editor is up.
    return index >= 0 && index < int(boundaries_.size()) ? boundaries_[size_t(index)]->slider : nullptr;
}
KvFilterChip* MetricProfileOverridePanel::columnChip(const QString& key) const {
    for (const auto& [k, chip] : chips_)
        if (k == key) return chip;
    // Null for a key that has no chip.
    return nullptr;
}
QString MetricProfileOverridePanel::badgeText() const { return badge_ ? badge_->text() : QString(); }
QString MetricProfileOverridePanel::hintText() const { return hint_ ? hint_->text() : QString(); }
QStringList MetricProfileOverridePanel::bandLines() const {
    QStringList lines;
    for (const auto& l : bandLines_)
        if (l) lines << l->text();
    return lines;
}
QString MetricProfileOverridePanel::columnCountText() const { return columnCount_ ? columnCount_->text() : QString(); }

} // namespace kv
