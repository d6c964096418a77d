/*
 * Holds the application's threshold editor factory and a dialog that takes the editor's place. The
 * dialog's primary button starts a coroutine that resolves the session's thresholds, hands them to
 * the saved callback and closes the dialog; on failure the message appears in the body and the
 * dialog stays open. The dialog can be destroyed while the coroutine is suspended, so it is
 * reached through a QPointer that is tested again after the wait.
 */
#include "app/pages/sessions/desktop/components/session_toolbar_stand_ins.h"

#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/providers/session_data/session_recalculation.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QVBoxLayout>

namespace kv {

namespace {

KvLabel* standInText(const QString& text) {
    auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    label->setReadableOn(KvColor::surface);
    return label;
}

// Runs as an argument to the base constructor, before the dialog's members exist, so the error
// label cannot be stored here; it is given an object name for the constructor to find.
QWidget* thresholdStandInBody() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(standInText(QStringLiteral("Editing thresholds is not available here yet. APPLY CURRENT recalculates the "
                                            "session's metrics with the thresholds it uses now.")));
    auto* error = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::red);
    error->setReadableOn(KvColor::surface);
    error->setObjectName(QStringLiteral("thresholdSettingsError"));
    error->hide();
    v->addWidget(error);
    return KvDialog::body(content);
}

ThresholdEditorFactory& registeredThresholdEditor() {
    // Created on first use, so registration does not depend on the order of static initialisation.
    // It starts as an empty std::function, which must be tested before it is called.
    static ThresholdEditorFactory factory;
    return factory;
}

} // namespace

void setThresholdEditorFactory(ThresholdEditorFactory factory) { registeredThresholdEditor() = std::move(factory); }
const ThresholdEditorFactory& thresholdEditorFactory() { return registeredThresholdEditor(); }

ThresholdSettingsPageStandIn::ThresholdSettingsPageStandIn(ProviderContainer& container, std::optional<QString> teamId,
                                                           QString sessionId, Saved onSaved, QWidget* parent)
    : KvDialog(QStringLiteral("Thresholds"), thresholdStandInBody(),
               {.width = 460,
                .primary = KvDialogAction{QStringLiteral("APPLY CURRENT")},
                .secondary = KvDialogAction{QStringLiteral("CLOSE")}},
               parent),
      container_(container), teamId_(std::move(teamId)), sessionId_(std::move(sessionId)), onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("thresholdSettingsPage"));
    // The name must match the one set in thresholdStandInBody; otherwise error_ is null and
    // errorText dereferences it.
    error_ = findChild<KvLabel*>(QStringLiteral("thresholdSettingsError"));
    connect(this, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(this); });
    connect(this, &KvDialog::primaryPressed, this,
            [this] { spawn(apply(QPointer<ThresholdSettingsPageStandIn>(this)), "ThresholdSettingsPageStandIn.apply"); });
}

// isHidden reflects the label's own flag, so the text is reported even if the dialog itself is not
// on screen.
QString ThresholdSettingsPageStandIn::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QCoro::Task<void> ThresholdSettingsPageStandIn::apply(QPointer<ThresholdSettingsPageStandIn> self) {
    // The busy flag makes a second press during a running request do nothing.
    if (!self || self->isBusy()) co_return;
    self->setBusy(true);
    // Copied to a local, which lives in the coroutine frame and outlasts the dialog.
    const QString sessionId = self->sessionId_;
    std::optional<MetricThresholds> thresholds;
    QString failure;
    try {
        auto resolve = resolveSessionThresholds(&self->container_, sessionId);
        thresholds = co_await std::move(resolve);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // If the dialog went away during the wait, nothing of it may be touched and the callback is
    // not run.
    if (!self) co_return;
    self->setBusy(false);
    // An empty optional marks the failure; the value is set only when the await returns without
    // throwing.
    if (!thresholds) {
        self->error_->setText(QStringLiteral("Failed to save thresholds: ") + failure);
        self->error_->show();
        co_return;
    }
    // The call goes through a copy, so the function object stays alive even if the callback
    // destroys the dialog that owns the member.
    Saved saved = self->onSaved_;
    if (saved) saved(*thresholds);
    closeRouteOf(self);
}

} // namespace kv
