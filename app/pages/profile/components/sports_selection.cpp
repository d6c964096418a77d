/*
 * Keeps the edited list of sports and moves it between the stored preferences, the chips and the
 * save. The screen owns a SportsSelection; it is seeded once from the provider, changed by the
 * chooser's taps and sent back by saveSportsSelection. The dirty and saving flags decide whether a
 * newly published state may replace the selection. The chooser holds only a reference, so after
 * changing the selection from outside the owner has to call sync().
 */
#include "app/pages/profile/components/sports_selection.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

// Repeated values are dropped and the first one keeps its place, so run, bike, run becomes run,
// bike. A null list empties the selection.
void SportsSelection::seed(const std::vector<UserPreferredSportModel>* preferred) {
    selected.clear();
    if (preferred)
        for (const UserPreferredSportModel& p : *preferred)
            if (!selected.contains(p.sport_value)) selected << p.sport_value;
    dirty = false;
}

void SportsSelection::toggle(const QString& value) {
    // removeOne reports whether it found the value, so one call both tests and removes. It relies
    // on the list having no duplicates, which seed and selectAll ensure. A sport switched off and
    // on again moves to the end.
    if (!selected.removeOne(value)) selected << value;
    dirty = true;
}

// Starts from an empty list, so the result follows the order of the options and drops values that
// are not offered.
void SportsSelection::selectAll(const std::vector<SportOptionModel>& options) {
    selected.clear();
    for (const SportOptionModel& o : options)
        if (!selected.contains(o.value)) selected << o.value;
    dirty = true;
}

void SportsSelection::clear() {
    selected.clear();
    dirty = true;
}

QString SportsSelection::countText(size_t options) const {
    return QStringLiteral("%1 of %2 selected").arg(selected.size()).arg(options);
}

std::optional<QStringList> SportsSelection::followed(const AsyncValue<std::vector<UserPreferredSportModel>>& state) const {
    const auto* list = state.valueOrNull();
    if (!list || dirty || saving) return std::nullopt;
    // Seeding a scratch selection applies the same duplicate rule as a real seed, so both sides
    // are compared in the same form.
    SportsSelection loaded;
    loaded.seed(list);
    // Compared as sets because order does not count: a, b against a loaded b, a gives none, while
    // b, c is returned. A loaded empty list against a filled selection also differs and returns an
    // empty list, which is not the same as none.
    const QSet<QString> now(selected.begin(), selected.end());
    if (QSet<QString>(loaded.selected.begin(), loaded.selected.end()) == now) return std::nullopt;
    return loaded.selected;
}

void seedAfterFirstFrame(QWidget* screen, ProviderContainer& container, SportsSelection& selection, std::function<void()> done) {
    if (selection.seeded) return;
    ProviderContainer* c = &container;
    SportsSelection* s = &selection;
    // A zero timer fires once control is back in the event loop. With screen as its context it is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, screen, [c, s, done] {
        // Tested again because several calls can queue a timer before the first one fires; a later
        // one would overwrite edits made since.
        if (s->seeded) return;
        s->seeded = true;
        const AsyncValue<std::vector<UserPreferredSportModel>> preferred = c->read(preferredSportsProvider);
        s->seed(preferred.valueOrNull());
        done();
    });
}

QCoro::Task<void> saveSportsSelection(ProviderContainer& container, SportsSelection& selection, QWidget* screen,
                                      std::function<void()> sync) {
    // A second call during a running save returns at once, so two saves of one selection cannot
    // overlap.
    if (selection.saving) co_return;
    selection.saving = true;
    sync();
    QPointer<QWidget> self = screen;
    SportsSelection* edited = &selection;
    ProviderContainer* c = &container;
    // A copy, so edits made while the request runs do not change what is being sent.
    const QStringList sports = selection.selected;
    std::exception_ptr failure;
    try {
        co_await c->notifier(preferredSportsProvider).setPreferredSports(sports);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before edited or sync is touched, since both may belong to the screen that has gone.
    if (!self) co_return;
    if (failure) {
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to save preferences: ") + friendlyGraphQLError(failure));
    } else {
        StandardSnackbarVariants::success(self, QStringLiteral("Preferred sports saved successfully"));
        edited->dirty = false;
    }
    // Cleared before sync() so that the redraw sees the save as finished.
    edited->saving = false;
    sync();
}

// The selection is kept by reference and must outlive the chooser. Chips are created in the order
// of options_, so chips_[i] belongs to options_[i]; sync() depends on that.
SportsChooser::SportsChooser(SportsSelection& selection, std::vector<SportOptionModel> options, QWidget* parent)
    : KvWidget(parent), selection_(selection), options_(std::move(options)) {
    setObjectName(QStringLiteral("SportsChooser"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    count_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted, this);
    selectAll_ = KvButton::textButton(QStringLiteral("Select All"), false, this);
    clear_ = KvButton::textButton(QStringLiteral("Clear"), false, this);
    header->addWidget(count_, 1);
    header->addWidget(selectAll_);
    header->addWidget(clear_);
    v->addLayout(header);
    auto* chipsHolder = new QWidget(this);
    auto* flow = new KvFlowLayout(chipsHolder, 8, 8);
    flow->setStartAligned(true);
    for (const SportOptionModel& o : options_) {
        auto* chip = new KvFilterChip(o.title.toUpper(), std::nullopt, false, chipsHolder);
        flow->addWidget(chip);
        chips_.push_back(chip);
        const QString value = o.value;
        connect(chip, &KvFilterChip::tapped, this, [this, value] {
            // The selection changes first, then the display, then the signal, so a listener to
            // edited() finds both up to date.
            selection_.toggle(value);
            sync();
            emit edited();
        });
    }
    v->addWidget(chipsHolder);
    connect(selectAll_, &KvButtonBase::tapped, this, [this] {
        selection_.selectAll(options_);
        sync();
        emit edited();
    });
    connect(clear_, &KvButtonBase::tapped, this, [this] {
        selection_.clear();
        sync();
        emit edited();
    });
    // The count label was created empty and the chips unselected; this brings them in line with
    // the selection.
    sync();
}

QString SportsChooser::countText() const { return count_->text(); }

// Redraws from the selection without emitting edited(), so an owner may call it from its own
// handler without causing a loop.
void SportsChooser::sync() {
    count_->setText(selection_.countText(options_.size()));
    clear_->setActive(!selection_.selected.isEmpty());
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(selection_.selected.contains(options_[i].value));
}

} // namespace kv
