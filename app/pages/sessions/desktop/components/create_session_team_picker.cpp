/*
 * Lets a coach attach a team to a new session, or none, by tapping a chip. The selection lives in
 * selected_, and whatever changes it, a tap, setSelectedTeamId or news from teamsProvider, ends in
 * rebuild, which reads the provider again and replaces the whole content widget. A tap also
 * reports to onChanged_, while a selection set from outside does not.
 */
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/team_model.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QVBoxLayout>

namespace kv {

namespace {

TextStyle teamPickerCaption() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }

} // namespace

CreateSessionTeamPicker::CreateSessionTeamPicker(ProviderContainer& container, std::optional<QString> selectedTeamId,
                                                 OnChanged onChanged, QWidget* parent)
    : KvWidget(parent), container_(container), selected_(std::move(selectedTeamId)), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("CreateSessionTeamPicker"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    auto* caption = new KvLabel(QStringLiteral("TEAM (OPTIONAL)"), teamPickerCaption(), KvColor::inkMuted, this);
    caption->setReadableOn(KvColor::surface);
    column_->addWidget(caption);
    // The callback ignores the value it gets, because rebuild reads the provider itself.
    teamsWatch_ = container_.listen(teamsProvider, [this](const AsyncValue<std::vector<TeamModel>>&) { rebuild(); });
    rebuild();
}

void CreateSessionTeamPicker::setSelectedTeamId(std::optional<QString> id) {
    // Lets an owner hand the picked team back from inside onChanged_: selected_ already holds that
    // id, so no second rebuild starts.
    if (id == selected_) return;
    selected_ = std::move(id);
    rebuild();
}

QStringList CreateSessionTeamPicker::chipLabels() const {
    QStringList out;
    if (!content_) return out;
    for (auto* chip : content_->findChildren<KvFilterChip*>()) out << chip->accessibleName();
    return out;
}

void CreateSessionTeamPicker::rebuild() {
    if (content_) {
        content_->hide();
        // Deletion has to wait for the event loop, since rebuild also runs inside the tapped
        // signal of a chip that belongs to this content.
        content_->deleteLater();
    }
    const AsyncValue<std::vector<TeamModel>> teams = container_.read(teamsProvider);
    auto* w = new QWidget(this);
    // The error comes first, so teams that carry both an error and a value show the note.
    if (teams.hasError()) {
        state_ = QStringLiteral("error");
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        auto* note = KvLabel::wrapping(QStringLiteral("Could not load teams — create without one"),
                                       KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, w);
        note->setReadableOn(KvColor::surface);
        v->addWidget(note);
    } else if (!teams.valueOrNull()) {
        state_ = QStringLiteral("loading");
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new KvSpinner(16, 2, w), 0, Qt::AlignLeft);
    } else {
        state_ = QStringLiteral("teams");
        auto* flow = new KvFlowLayout(w, 8, 8);
        flow->setStartAligned(true);
        flow->setContentsMargins(0, 0, 0, 0);
        auto addChip = [this, w, flow](const QString& label, bool selected, std::optional<TeamModel> team) {
            auto* chip = new KvFilterChip(label, std::nullopt, selected, w);
            chip->setAccessibleName(label);
            connect(chip, &KvFilterChip::tapped, this, [this, team] {
                // Set before the callback, so that code called from it already sees the new
                // choice.
                selected_ = team ? team->id : std::nullopt;
                if (onChanged_) onChanged_(team);
                rebuild();
            });
            flow->addWidget(chip);
        };
        addChip(QStringLiteral("No team"), !selected_.has_value(), std::nullopt);
        for (const TeamModel& t : *teams.valueOrNull()) {
            const QString name = t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("Team");
            // Without the has_value test, a team that has no id would equal an empty selection and
            // be marked together with "No team".
            addChip(name, selected_.has_value() && t.id == selected_, t);
        }
    }
    content_ = w;
    column_->addWidget(w);
    // A child created under a visible parent starts hidden. During construction the picker is not
    // visible yet, and the content appears with it.
    if (isVisible()) w->show();
}

} // namespace kv
