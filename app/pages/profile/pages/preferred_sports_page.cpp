/*
 * Lets the user pick preferred sports and offers Save once the selection has been edited. Two
 * inputs arrive independently: the sport options, which showOptions() turns into a spinner, an
 * error with Retry, an empty note or chips, and the stored selection, which is seeded into
 * selection_ after the first frame. The page owns selection_, and the chooser and both Save
 * buttons work from it. Every change of its dirty or saving flags has to be followed by syncSave()
 * for the buttons to match.
 */
#include "app/pages/profile/pages/preferred_sports_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The accent-tinted note above the chips.
class SportsInfoBox : public KvWidget {
public:
    explicit SportsInfoBox(QWidget* parent) : KvWidget(parent) {
        KvFormBuilder h(KvFormBuilder::rowLayout(this, QMargins(14, 12, 14, 12), 10));
        h.add(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 18, KvColor::accent, this), 0, Qt::AlignTop);
        h.add(KvLabel::wrapping(QStringLiteral("Select your preferred sports. Session creation will show only these sports "
                                                      "for quicker selection."),
                                       KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, this),
                     1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps a thin stroke centred on the edge from being cut off by the
        // widget's bounds.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, withOpacity(tokens().accent, 0.08),
                     withOpacity(tokens().accent, 0.35));
    }
};

// The bottom bar: surface fill with a line above.
class SportsBottomBar : public KvWidget {
public:
    explicit SportsBottomBar(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        // Drawn after the fill, which would otherwise cover it.
        p.fillRect(QRect(0, 0, width(), 1), tokens().line);
    }
};

} // namespace

// barSave_ is created in the initializer list because the app bar takes it as an action while it
// is being built.
PreferredSportsPage::PreferredSportsPage(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container), barSave_(KvButton::textButton(QStringLiteral("Save"), true)) {
    setObjectName(QStringLiteral("PreferredSportsPage"));
    KvFormBuilder v(this);
    auto* title = new KvLabel(QStringLiteral("Preferred Sports"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v.add(new AdaptiveAppBar({.title = title, .actions = {barSave_}}, this));
    auto* body = new QWidget(this);
    // This layout lasts as long as the page; showOptions() replaces only the widget inside it.
    bodyColumn_ = new QVBoxLayout(body);
    bodyColumn_->setContentsMargins(20, 20, 20, 20);
    v.add(body, 1);
    bottomBar_ = new SportsBottomBar(this);
    KvFormBuilder bottom(KvFormBuilder::rowLayout(bottomBar_, QMargins(20, 12, 20, 12), -1));
    bottomSave_ = KvButton::primary(QStringLiteral("Save Preferences"), {}, false, bottomBar_);
    bottomSave_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // full width
    bottom.add(bottomSave_);
    v.add(bottomBar_);
    for (KvButtonBase* b : std::initializer_list<KvButtonBase*>{barSave_, bottomSave_})
        connect(b, &KvButtonBase::tapped, this, [this] { spawn(save(), "PreferredSportsPage.save"); });
    // The preferences are read once, after the first frame; they must be loading by then.
    preferredKeep_ = container_.listen(preferredSportsProvider, [](const AsyncValue<std::vector<UserPreferredSportModel>>&) {});
    // Rebuilds the body on each change of the options, including the one a Retry brings about.
    optionsWatch_ = container_.listen(sportOptionStateProvider, [this](const AsyncValue<std::vector<SportOptionModel>>&) { showOptions(); });
    // Draws the state the options have now, without waiting for a change.
    showOptions();
    // Nothing is edited yet, so this hides both Save controls.
    syncSave();
}

PreferredSportsPage::~PreferredSportsPage() = default;

void PreferredSportsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void PreferredSportsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // The stored selection may arrive while the options are still loading or have failed, when
    // there is no chooser. It then waits in selection_ until showOptions() builds one from it.
    seedAfterFirstFrame(this, container_, selection_, [this] {
        if (chooser_) chooser_->sync();
        syncSave();
    });
}

// Replaces the whole body with one fitting the options' state. Loading is tested before an error,
// so a state that is both shows the spinner, and requireValue() is reached only when neither
// holds.
void PreferredSportsPage::showOptions() {
    const AsyncValue<std::vector<SportOptionModel>> options = container_.read(sportOptionStateProvider);
    // Deletion is deferred because this can run from inside the Retry button's own tapped signal,
    // and that button is a child of the old body. The two pointers are cleared at once so that
    // nobody reaches into the old body meanwhile.
    if (shown_) shown_->deleteLater();
    chooser_ = nullptr;
    retry_ = nullptr;
    shown_ = new QWidget(this);
    KvFormBuilder col(shown_, {}, 16);
    if (options.isLoading()) {
        col.stretch(1);
        col.add(new KvSpinner(28, 2.5, shown_), 0, Qt::AlignCenter);
        col.stretch(1);
        bodyState_ = QStringLiteral("loading");
    } else if (options.hasError()) {
        col.stretch(1);
        col.add(new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 48, KvColor::red, shown_), 0, Qt::AlignCenter);
        col.add(new KvLabel(QStringLiteral("Failed to load sports"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}),
                                   KvColor::ink, shown_),
                       0, Qt::AlignCenter);
        retry_ = KvButton::secondary(QStringLiteral("Retry"), KvIcon::material(MaterialIcons::refresh), false, shown_);
        connect(retry_, &KvButtonBase::tapped, this, [this] { container_.notifier(sportOptionStateProvider).reload(); });
        col.add(retry_, 0, Qt::AlignCenter);
        col.stretch(1);
        bodyState_ = QStringLiteral("error");
    } else {
        col.add(new SportsInfoBox(shown_));
        if (options.requireValue().empty()) {
            col.add(new KvLabel(QStringLiteral("No sports configured."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, shown_));
            col.stretch(1);
            bodyState_ = QStringLiteral("empty");
        } else {
            // The chooser edits the page's selection_, so choices outlast a rebuild of the body
            // and syncSave() can read the dirty flag when edited fires.
            chooser_ = new SportsChooser(selection_, options.requireValue());
            connect(chooser_, &SportsChooser::edited, this, [this] { syncSave(); });
            auto* scroll = new KvScrollArea(chooser_, Qt::Vertical, shown_);
            col.add(scroll, 1);
            bodyState_ = QStringLiteral("chips");
        }
    }
    bodyColumn_->addWidget(shown_, 1);
    // A child created after its parent became visible starts hidden, as happens on every later
    // rebuild.
    shown_->show();
}

// Copies the flags to both Save controls: dirty decides whether they are seen, saving whether they
// show as busy. The whole bottom bar is hidden, not just its button, so no empty strip remains.
void PreferredSportsPage::syncSave() {
    barSave_->setVisible(selection_.dirty);
    barSave_->setBusy(selection_.saving);
    bottomBar_->setVisible(selection_.dirty);
    bottomSave_->setBusy(selection_.saving);
}

// Both Save buttons end here. The callback lets the shared helper refresh the buttons as it
// changes the flags.
QCoro::Task<void> PreferredSportsPage::save() {
    co_await saveSportsSelection(container_, selection_, this, [this] { syncSave(); });
}

} // namespace kv
