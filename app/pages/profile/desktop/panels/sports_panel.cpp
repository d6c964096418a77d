/*
 * Shows the available sports as chips, or a spinner, an error row or a short text in their place,
 * depending on the state of the options provider. The panel and the chooser share one selection
 * object: the chooser edits it, and the panel reads it to show SAVE. A second provider delivers
 * the stored sports, which replace the selection only after it has been seeded and only when the
 * selection accepts them. The chooser is made anew whenever the options change, while the
 * selection lives on in the panel.
 */
#include "app/pages/profile/desktop/panels/sports_panel.h"

#include "app/components/kv_label.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The failure row: a red icon and text on a faint red fill inside a red border.
class SportsErrorRow : public KvWidget {
public:
    explicit SportsErrorRow(const QString& text, QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("sportsError"));
        KvFormBuilder h(KvFormBuilder::rowLayout(this, QMargins(12, 10, 12, 10), 8));
        h.add(new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 18, KvColor::red, this), 0, Qt::AlignTop);
        auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::red, this);
        label->setReadableOn(KvColor::surface);
        h.add(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the border on pixel centres and inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, withOpacity(tokens().red, 0.06), tokens().red);
    }
};

} // namespace

SportsPanel::SportsPanel(ProviderContainer& container, QWidget* parent)
    : KvPanel(QStringLiteral("Preferred Sports"),
              QStringLiteral("Pick the sports you coach or train for. Filters team / session creation flows."),
              {}, parent),
      container_(container), body_(new QWidget), save_(KvButton::primary(QStringLiteral("SAVE"))) {
    setObjectName(QStringLiteral("SportsPanel"));
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    auto* section = new KvSection(QStringLiteral("Sports"), body_, save_, content());
    static_cast<QVBoxLayout*>(content()->layout())->insertWidget(content()->layout()->count() - 1, section);
    connect(save_, &KvButtonBase::tapped, this, [this] { spawn(save(), "SportsPanel.save"); });
    optionsWatch_ = container_.listen(sportOptionStateProvider, [this](const AsyncValue<std::vector<SportOptionModel>>&) { showOptions(); });
    preferredWatch_ = container_.listen(preferredSportsProvider, [this](const AsyncValue<std::vector<UserPreferredSportModel>>& v) {
        // Before seeding, loads are ignored here, because the first selection is taken by the step
        // started in showEvent.
        if (!selection_.seeded) return;
        // No value means that the selection stays as it is. Otherwise the new list is stored
        // first, because sync() takes no argument and reads the shared selection.
        if (std::optional<QStringList> next = selection_.followed(v)) {
            selection_.selected = *next;
            if (chooser_) chooser_->sync();
        }
    });
    // Draws the present state at once, without waiting for a provider to change.
    showOptions();
    syncSave();
}

SportsPanel::~SportsPanel() = default;

void SportsPanel::showEvent(QShowEvent* e) {
    KvPanel::showEvent(e);
    // The chooser may be missing at this point, for example while the options are still loading,
    // so it is tested before use.
    seedAfterFirstFrame(this, container_, selection_, [this] {
        if (chooser_) chooser_->sync();
        syncSave();
    });
}

void SportsPanel::showOptions() {
    const AsyncValue<std::vector<SportOptionModel>> options = container_.read(sportOptionStateProvider);
    // deleteLater leaves the old widget valid until control returns to the event loop, in case one
    // of its own handlers is still running.
    if (shown_) shown_->deleteLater();
    // The chooser is the same object as shown_ when chips are displayed, so its pointer must be
    // dropped as well. The other branches leave it null, which the callbacks test for.
    chooser_ = nullptr;
    if (options.isLoading()) {
        auto* spinner = new KvSpinner(18, 2, body_);
        shown_ = spinner;
        bodyState_ = QStringLiteral("loading");
    } else if (options.hasError()) {
        // Loading and error are ruled out before requireValue() is called, so the order of these
        // branches matters.
        shown_ = new SportsErrorRow(QStringLiteral("Error loading sports: ") + friendlyGraphQLError(options.error()), body_);
        bodyState_ = QStringLiteral("error");
    } else if (options.requireValue().empty()) {
        shown_ = new KvLabel(QStringLiteral("No sports configured."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, body_);
        bodyState_ = QStringLiteral("empty");
    } else {
        chooser_ = new SportsChooser(selection_, options.requireValue(), body_);
        connect(chooser_, &SportsChooser::edited, this, [this] { syncSave(); });
        shown_ = chooser_;
        bodyState_ = QStringLiteral("chips");
    }
    bodyColumn_->addWidget(shown_, 0, Qt::AlignLeft);
    // The small widgets sit at the left in their natural size. Clearing the alignment lets the
    // chooser fill the column's width instead.
    if (chooser_) bodyColumn_->setAlignment(chooser_, {});
    // Qt does not show a child by itself when it is added to a parent that is already visible, as
    // happens on later option changes.
    shown_->show();
}

// Has to run after each change of dirty or saving, since the button does not watch the selection
// itself.
void SportsPanel::syncSave() {
    save_->setVisible(selection_.dirty);
    save_->setBusy(selection_.saving);
}

QCoro::Task<void> SportsPanel::save() {
    // The callback lets the saving routine refresh the button while it works, not just at its end.
    co_await saveSportsSelection(container_, selection_, this, [this] { syncSave(); });
}

} // namespace kv
