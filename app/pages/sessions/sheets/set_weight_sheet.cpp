/*
 * Asks for a player's weight, previews the momentum it gives with the request's top speed, and
 * saves both. The text lives in text_, which the field, the preview and handleSave() all read.
 * handleSave() validates and locks the form, then save() writes the weight first and the session's
 * momentum second. On success the route closes with the momentum as its result, which is what
 * open() delivers to its caller; on failure the form is unlocked for another try.
 */
#include "app/pages/sessions/sheets/set_weight_sheet.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/session_data/player_weight_writes.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

Q_LOGGING_CATEGORY(lcSetWeight, "kv.sheets.set_weight", QtWarningMsg)

namespace kv {

namespace {
constexpr char32_t saveGlyph = 0xe161;

// The text as a finite number, or none.
std::optional<double> readNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}
} // namespace

SetWeightSheet::SetWeightSheet(ProviderContainer& container, SetWeightRequest request, bool showHandle, QWidget* parent)
    : KvWidget(parent), container_(container), request_(std::move(request)), showHandle_(showHandle) {
    setObjectName(QStringLiteral("setWeightSheet"));
    // A known weight is filled in with one decimal, so 80 becomes "80.0". A missing, zero or
    // negative one leaves the field empty, and the hint shows instead.
    const QString initial = request_.currentWeight && *request_.currentWeight > 0 ? toStringAsFixed(*request_.currentWeight, 1) : QString();
    text_ = new TextController(initial, this);
    // The larger top margin makes room for the drag handle, which paintBody() draws from 10 to 14
    // pixels below the top edge.
    KvFormBuilder v(this, QMargins(24, showHandle_ ? 28 : 24, 24, 24));
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::fitness), 24, analyticsColor(KvColor::accent), KvColor::surface, 0, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new KvLabel(QStringLiteral("Set Weight"), AnalyticsText::barlow(20, 800), KvColor::ink, this);
    title->setReadableOn(KvColor::surface);
    titles->addWidget(title);
    auto* name = new KvLabel(request_.playerName, AnalyticsText::barlow(13), KvColor::inkMuted, this);
    name->setObjectName(QStringLiteral("playerName"));
    name->setReadableOn(KvColor::surface);
    titles->addWidget(name);
    head->addLayout(titles, 1);
    v.add(head);
    v.gap(20);
    field_ = new KvFormField(QStringLiteral("Weight (kg)"), {.controller = text_,
                                                            .validator = [](const std::optional<QString>& t) { return validateWeight(t.value_or(QString())); },
                                                            .hint = QStringLiteral("e.g., 75.5"),
                                                            .autofocus = true,
                                                            .keyboardType = KeyboardType::number,
                                                            .suffix = QStringLiteral("kg")},
                             this);
    field_->setObjectName(QStringLiteral("weightField"));
    v.add(field_);
    // Return saves just as the button does. The cast guards against an editor that is not a
    // QLineEdit, in which case the button is the only way to save.
    if (auto* line = qobject_cast<QLineEdit*>(field_->editor())) connect(line, &QLineEdit::returnPressed, this, &SetWeightSheet::handleSave);
    // The slot holds the preview's place in the column, so updateMomentumCard() can remove and add
    // the card without disturbing the widgets around it.
    momentumSlot_ = new QWidget(this);
    KvFormBuilder slot(momentumSlot_, QMargins(0, 12, 0, 0), -1);
    v.add(momentumSlot_);
    connect(text_, &TextController::textChanged, this, [this] { updateMomentumCard(); });
    v.gap(12);
    auto* note = new KvLabel(QStringLiteral("This will save the weight for future sessions and calculate momentum for this session only."),
                             AnalyticsText::barlow(12), KvColor::inkSubtle, this);
    note->setMaxLines(0);
    note->setReadableOn(KvColor::surface);
    v.add(note);
    v.gap(20);
    save_ = KvButton::primary(QStringLiteral("Save Weight"), KvIcon::material(saveGlyph), false, this);
    save_->setObjectName(QStringLiteral("saveWeight"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(save_, &KvButtonBase::tapped, this, &SetWeightSheet::handleSave);
    v.add(save_);
    // The initial text was set before textChanged was connected, so the preview for a filled-in
    // weight has to be started by hand.
    updateMomentumCard();
}

SetWeightSheet::~SetWeightSheet() = default;

// Returns the message to show, or none if the text is acceptable. The limits themselves are
// allowed: 20 and 200 pass, 19.9 gets the range message, and 0, -5 or "abc" get the one for an
// invalid weight.
std::optional<QString> SetWeightSheet::validateWeight(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Please enter weight");
    const auto v = readNumber(text);
    if (!v || *v <= 0) return QStringLiteral("Please enter a valid weight");
    if (*v < 20 || *v > 200) return QStringLiteral("Weight should be between 20-200 kg");
    return std::nullopt;
}

// Gives none unless both factors are positive. A weight of 80 with a top speed of 7.5 gives 600.
std::optional<double> SetWeightSheet::calculateMomentum(double weight) const {
    if (weight > 0 && request_.maxSpeed > 0) return weight * request_.maxSpeed;
    return std::nullopt;
}

// Rebuilds the preview from the current text. It does not apply the 20 to 200 range, so typing the
// "7" of "75" with a top speed of 8 already shows 56 kg·m/s. Text that is no number counts as 0
// and shows no card.
void SetWeightSheet::updateMomentumCard() {
    // The old card is destroyed only later, in the event loop, so it is hidden at once and doesn't
    // appear together with its successor.
    if (momentumCard_) momentumCard_->deleteLater(), momentumCard_->hide();
    momentumCard_ = nullptr;
    const double weight = readNumber(text_->text()).value_or(0.0);
    const auto momentum = calculateMomentum(weight);
    // The whole slot is hidden, not just left empty, so that its top margin takes up no space
    // either.
    momentumSlot_->setVisible(momentum && *momentum > 0);
    if (!momentum || *momentum <= 0) return;
    auto* card = new TintedBox(analyticsColor(KvColor::accent), KvColor::surface, momentumSlot_);
    card->setObjectName(QStringLiteral("calculatedMomentum"));
    KvFormBuilder c(card, QMargins(14, 12, 14, 12), 4);
    auto* caption = new KvLabel(QStringLiteral("Calculated Momentum"), AnalyticsText::overline(10), KvColor::inkSubtle, card);
    card->readable(caption, analyticsColor(KvColor::inkSubtle));
    c.add(caption);
    auto* value = new KvLabel(toStringAsFixed(*momentum, 0) + QStringLiteral(" kg\u00B7m/s"), AnalyticsText::barlow(22, 800), KvColor::accent, card);
    value->setObjectName(QStringLiteral("momentumValue"));
    card->readable(value, analyticsColor(KvColor::accent));
    c.add(value);
    auto* formula = new KvLabel(toStringAsFixed(weight, 1) + QStringLiteral(" kg \u00D7 ") + toStringAsFixed(request_.maxSpeed, 1) + QStringLiteral(" m/s"),
                                AnalyticsText::barlow(12), KvColor::inkMuted, card);
    formula->setObjectName(QStringLiteral("momentumFormula"));
    card->readable(formula, analyticsColor(KvColor::inkMuted));
    c.add(formula);
    momentumSlot_->layout()->addWidget(card);
    momentumCard_ = card;
}

// Within an overlay the route decides, since a closed route's widget may still exist for a while.
// Without a route, visibility is used.
bool SetWeightSheet::isOpen() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

void SetWeightSheet::handleSave() {
    // Return and the button can both fire again while a save is running; this stops a second pair
    // of writes.
    if (saving_) return;
    // validate() yields a message when the text is refused. Past this line readNumber() must have
    // a value, because validateWeight() used the same function on it, so the plain dereference
    // below relies on this check.
    if (field_->validate()) return;
    const double weight = *readNumber(text_->text());
    const auto momentum = calculateMomentum(weight);
    // The weight is positive by now, so this happens when the request's top speed is not. Nothing
    // has been saved or locked yet, and the weight is not stored on its own either.
    if (!momentum) {
        StandardSnackbarVariants::warning(this, QStringLiteral("Unable to calculate momentum"));
        return;
    }
    saving_ = true;
    save_->setLabel(QStringLiteral("Saving..."));
    save_->setBusy(true);
    qCDebug(lcSetWeight) << "[SetWeight] Saving weight=" << weight << " momentum=" << *momentum << " maxSpeed=" << request_.maxSpeed;
    spawn(save(QPointer<SetWeightSheet>(this), weight, *momentum), "SetWeightSheet.save");
}

QCoro::Task<void> SetWeightSheet::save(QPointer<SetWeightSheet> self, double weight, double momentum) {
    // The container pointer and a copy of the request are taken up front because the sheet may be
    // destroyed during the first write. The second write then still goes ahead without touching
    // self, so the container has to outlive this task.
    ProviderContainer* container = &self->container_;
    const SetWeightRequest request = self->request_;
    std::exception_ptr failure;
    // The two writes are separate, and a failure of the second does not undo the first. This flag
    // records how far it got, so that the error text can say the weight was saved.
    bool weightStored = false;
    try {
        qCDebug(lcSetWeight) << "[SetWeight] Step 1: updatePlayerWeight...";
        co_await savePlayerWeight(container, request.playerId, weight);
        weightStored = true;
        qCDebug(lcSetWeight) << "[SetWeight] Step 1: OK";
        qCDebug(lcSetWeight) << "[SetWeight] Step 2: updateSessionData momentum_peak=" << momentum << "...";
        co_await saveSessionMomentum(container, request.sessionDataId, momentum, request.sessionId);
        qCDebug(lcSetWeight) << "[SetWeight] Step 2: OK";
        if (!request.sessionId) qCDebug(lcSetWeight) << "[SetWeight] Step 3: WARNING sessionId is null";
    } catch (...) {
        failure = std::current_exception();
    }
    // If the sheet was closed meanwhile, neither success nor failure is shown. Writes that have
    // finished stay in effect.
    if (!self || !self->isOpen()) co_return;
    if (failure) {
        qCDebug(lcSetWeight) << "[SetWeight] ERROR: step" << (weightStored ? 2 : 1);
        // The flag, busy state and label are all put back, or the form would stay locked. A new
        // try runs both steps again, including a weight that was already stored.
        self->saving_ = false;
        self->save_->setBusy(false);
        self->save_->setLabel(QStringLiteral("Save Weight"));
        const QString text = weightStored ? QStringLiteral("Weight saved, but this session's momentum could not be stored. ") +
                                                friendlyMessage(failure, QStringLiteral("Please try again."))
                                          : friendlyMessage(failure, QStringLiteral("Error saving weight. Please try again."));
        StandardSnackbarVariants::error(self, text);
        co_return;
    }
    // The window is fetched before the route is closed, because the sheet can't serve as anchor
    // for a message that outlasts it. The QPointer covers the case that the window goes away too.
    QPointer<QWidget> anchor = self->parentWidget() ? self->window() : nullptr;
    const QString message = QStringLiteral("Weight saved: ") + toStringAsFixed(weight, 1) + QStringLiteral(" kg \u00B7 Momentum: ") +
                            toStringAsFixed(momentum, 0) + QStringLiteral(" kg\u00B7m/s");
    closeRouteOf(self, momentum);
    if (anchor) StandardSnackbarVariants::success(anchor, message);
}

void SetWeightSheet::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // A widget can be shown more than once, but focus is set only the first time so it is not
    // taken back later. The call is queued to run after the show event has been handled.
    if (focused_) return;
    focused_ = true;
    QMetaObject::invokeMethod(this, [this] { field_->editor()->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void SetWeightSheet::paintBody(QPainter& p, const KvTokens& t) {
    const QRectF r(rect());
    if (showHandle_) {
        p.fillPath(KvPaint::roundedPath(r, 16, 0), t.surface);
        KvPaint::box(p, QRectF(r.center().x() - 20, 10, 40, 4), 2, t.lineStrong);
    } else {
        KvPaint::box(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 16, t.surface, t.line);
    }
}

// On desktop this opens a dialog without a handle; elsewhere it opens a sheet that can be dragged
// away. The sheet's route background is transparent because paintBody() draws the surface itself.
QCoro::Task<std::optional<double>> SetWeightSheet::open(QWidget* context, ProviderContainer& container, SetWeightRequest request) {
    const bool desktop = ResponsiveHelper::isDesktop(context);
    auto* sheet = new SetWeightSheet(container, std::move(request), !desktop);
    RouteStyle s;
    if (desktop) {
        s.kind = RouteStyle::Kind::dialog;
        s.maxWidth = 420;
        s.radius = 16;
    } else {
        s.kind = RouteStyle::Kind::sheet;
        s.background = Qt::transparent;
        s.maxHeightFactor = 0.9;
        s.dragDismissible = true;
    }
    return showRoute<double>(context, new OverlayRoute(sheet, s));
}

} // namespace kv
