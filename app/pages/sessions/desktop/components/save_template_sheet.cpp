/*
 * Builds a form sheet from a copy of a session and, on save, sends a new template made from the
 * entered name, description and public flag together with the session's own structure. The save is
 * a coroutine that holds only a weak pointer to the sheet, because the sheet can be dismissed
 * while the request runs. One saving flag bars a second save and keeps the close and cancel
 * buttons from closing the sheet meanwhile. A failure leaves the sheet open with its values; a
 * success closes it and then shows a message that leads to the template library.
 */
#include "app/pages/sessions/desktop/components/save_template_sheet.h"
#include "app/config/route_paths.h"

#include "app/components/kv_close_button.h"
#include "app/components/brutalist_icon_tile.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_style.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/models/session_template_model.h"
#include "app/pages/sessions/desktop/components/template_form.h"
#include "app/providers/templates/template_provider.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr char32_t kTemplateSheetIndeterminateBox = 0xe909;

// A text that holds more than blanks, trimmed; none otherwise.
std::optional<QString> templateSheetText(const std::optional<QString>& s) {
    if (!s) return std::nullopt;
    const QString t = s->trimmed();
    // A blank value comes out the same as a missing one, so callers handle both with one fallback:
    // "  rugby " gives "rugby", "   " gives none.
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A missing list and an empty one both count as 0, so the texts treat them alike; templateFor
// keeps the two apart.
size_t templateSheetDrillCount(const SessionModel& s) { return s.session_drills ? s.session_drills->size() : 0; }
size_t templateSheetPeriodCount(const SessionModel& s) { return s.session_match_periods ? s.session_match_periods->size() : 0; }

QString templateSheetSessionName(const SessionModel& s) {
    return templateSheetText(s.name).value_or(QStringLiteral("Untitled Session"));
}

// A painted box behind a column of children: fill, border and radius by role.
class TemplateSheetCard : public KvWidget {
public:
    enum class Look { source, contents };
    TemplateSheetCard(Look look, QWidget* parent) : KvWidget(parent), look_(look) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the outline on pixel centres, so a one-pixel pen stays sharp
        // and inside the widget. A card 100 wide is outlined from 0.5 to 99.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = BrutalistStyle::accent();
        // The 0.06 tint is repeated in themeChanged, which picks a readable caption colour against
        // it; change both together.
        if (look_ == Look::source) KvPaint::box(p, r, BrutalistStyle::kRadius, withOpacity(accent, 0.06), withOpacity(accent, 0.5));
        else KvPaint::box(p, r, BrutalistStyle::kRadius, tokens().surface, KorvaneTheme::getBorderColor(this));
    }

private:
    Look look_;
};

// The drag handle: a 48 x 4 bar in the border colour.
class TemplateSheetHandle : public KvWidget {
public:
    // The bar is drawn from 10 to 14 in this height, which leaves 6 pixels free below it.
    explicit TemplateSheetHandle(QWidget* parent) : KvWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred for the current width: at 500 wide the bar starts at 226. The radius of 2 is
        // half the bar's height, so its ends are round.
        KvPaint::box(p, QRectF((width() - 48) / 2.0, 10, 48, 4), 2, KorvaneTheme::getBorderColor(this));
    }
};

} // namespace

// The base class takes the first name before session_ exists, so initialName is static and works
// from the argument. The session is copied, but the navigator is kept by reference and must
// outlive the sheet.
SaveTemplateSheet::SaveTemplateSheet(const SessionModel& session, KvNavigator& navigation, QWidget* parent)
    : TemplateSheetBase(500, initialName(session), parent), session_(std::make_unique<SessionModel>(session)), navigation_(navigation) {
    setObjectName(QStringLiteral("saveTemplateSheet"));
    setAccessibleName(QStringLiteral("SAVE AS TEMPLATE"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0); // below the top border
    column->setSpacing(0);
    column->addWidget(buildHandle());
    header_ = buildHeader();
    column->addWidget(header_);

    // Created before the cards are built, because they take form_ as their parent.
    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("saveTemplateForm"));
    KvFormBuilder form(form_, QMargins(kTemplateFormPad, 4, kTemplateFormPad, kTemplateFormPad));
    form.add(buildSourceSessionCard()).gap(20);
    // The callback runs the same save as the footer button, so submitting from the text fields
    // passes the same checks.
    const TemplateFormTexts texts = addTemplateTextFields(form, nameController_, descriptionController_, QStringLiteral("ENTER TEMPLATE NAME"),
                                                          QStringLiteral("DESCRIBE THIS TEMPLATE…"), std::nullopt, [this] { save(); });
    nameField_ = texts.name;
    descriptionField_ = texts.description;
    form.gap(16);
    publicToggle_ = addTemplatePublicToggle(form, isPublic_);
    form.gap(16).add(buildContentsCard());
    scroll_ = new KvScrollArea(form_, Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("saveTemplateScroll"));
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The stretch of 1 gives all spare height to the form, while the handle, header and footer
    // stay outside the scrolling part.
    column->addWidget(scroll_, 1);

    footer_ = buildFooter();
    column->addWidget(footer_);
    // Called once by hand after the source card has filled accentLabels_; earlier there would be
    // no captions to colour.
    themeChanged();
}

// Defined here because destroying session_ needs the full SessionModel type, which the header only
// declares.
SaveTemplateSheet::~SaveTemplateSheet() = default;

QCoro::Task<void> SaveTemplateSheet::show(const QWidget* context, const SessionModel& session, KvNavigator& navigation) {
    const SessionModel copy = session; // taken before the first suspension
    // The builder carries its own copy of the session, so it does not depend on the caller's
    // object. The navigator is captured by reference and has to stay alive while the sheet is
    // open.
    WidgetBuilder builder = [copy, &navigation] { return new SaveTemplateSheet(copy, navigation); };
    auto shown = AdaptiveSheet::show<bool>(context, std::move(builder));
    co_await std::move(shown);
}

QString SaveTemplateSheet::initialName(const SessionModel& session) {
    return templateSheetSessionName(session) + QStringLiteral(" Template");
}

QString SaveTemplateSheet::sessionMeta(const SessionModel& session) {
    // Missing parts are left out before joining, so no separator is left dangling: an activity
    // "training" with 1 drill and 3 periods gives "TRAINING  //  1 DRILL  //  3 PERIODS". With
    // nothing to show the result is empty, and the source card hides the line.
    QStringList parts;
    if (auto sport = templateSheetText(session.sport)) parts << sport->toUpper();
    if (auto activity = templateSheetText(session.activity)) parts << activity->toUpper();
    const size_t drills = templateSheetDrillCount(session);
    if (drills > 0) parts << countOf(drills, QStringLiteral("DRILL"));
    const size_t periods = templateSheetPeriodCount(session);
    if (periods > 0) parts << countOf(periods, QStringLiteral("PERIOD"));
    return parts.join(QStringLiteral("  //  "));
}

QString SaveTemplateSheet::whatWillBeSavedText(const SessionModel& session) {
    QStringList parts;
    // The word "type" is for display only; a session without an activity is saved by templateFor
    // as "training".
    parts << QStringLiteral("Session structure (") + templateSheetText(session.activity).value_or(QStringLiteral("type")) + QLatin1Char(')');
    const size_t drills = templateSheetDrillCount(session);
    if (drills > 0) parts << QString::number(drills) + QStringLiteral(" drill") + (drills == 1 ? QString() : QStringLiteral("s"));
    const size_t periods = templateSheetPeriodCount(session);
    if (periods > 0) parts << QString::number(periods) + QStringLiteral(" period") + (periods == 1 ? QString() : QStringLiteral("s"));
    // Classification and intensity are named without their values, under the same test that
    // templateFor applies, so the text lists them exactly when they are kept.
    if (templateSheetText(session.session_classification)) parts << QStringLiteral("classification");
    if (templateSheetText(session.session_intensity)) parts << QStringLiteral("intensity");
    // Only presence counts here, so a duration of 0 is listed too.
    if (session.expected_duration_minutes) parts << QStringLiteral("expected duration");
    return parts.join(QStringLiteral(", "));
}

// Reads the text controllers and the public flag at the moment of the call and changes nothing. It
// does not check the name; saveTemplate validates the field before calling it.
SessionTemplateModel SaveTemplateSheet::templateFor(const QString& userId) const {
    const SessionModel& s = *session_;
    SessionTemplateModel t;
    t.name = nameController_->text().trimmed();
    // A description of blanks only is sent as none, not as an empty text.
    t.description = templateSheetText(descriptionController_->text());
    t.sport = templateSheetText(s.sport).value_or(QStringLiteral("General"));
    // The activity is lowered, so "Training" is stored as "training", while the sport keeps the
    // case it has in the session.
    t.activity = templateSheetText(s.activity).value_or(QStringLiteral("training")).toLower();
    t.createdByUserId = userId;
    t.isPublic = isPublic_;
    t.isSystemTemplate = false;
    t.expectedDurationMinutes = s.expected_duration_minutes;
    t.sessionClassification = templateSheetText(s.session_classification);
    t.sessionIntensity = templateSheetText(s.session_intensity);
    // A missing list leaves the template's field unset, and an empty list gives an empty one. The
    // same holds for the periods below.
    if (s.session_drills) {
        std::vector<TemplateDrillModel> drills;
        for (const SessionDrillModel& d : *s.session_drills) {
            TemplateDrillModel td;
            td.name = d.name;
            td.plannedDurationMinutes = d.plannedDurationMinutes;
            // The drills keep the session's list order and carry their own index along: drills
            // with indexes 2 and 1 are sent in that order, not sorted.
            td.orderIndex = d.orderIndex;
            drills.push_back(std::move(td));
        }
        t.templateDrills = std::move(drills);
    }
    if (s.session_match_periods) {
        std::vector<TemplatePeriodModel> periods;
        for (const SessionMatchPeriodModel& m : *s.session_match_periods) {
            TemplatePeriodModel tp;
            tp.periodName = m.periodName;
            tp.periodNumber = m.periodNumber;
            tp.plannedDurationMinutes = m.plannedDurationMinutes;
            tp.isBreak = m.isBreak;
            periods.push_back(std::move(tp));
        }
        t.matchTemplatePeriods = std::move(periods);
    }
    return t;
}

QWidget* SaveTemplateSheet::buildHandle() { return new TemplateSheetHandle(this); }

QWidget* SaveTemplateSheet::buildHeader() {
    QWidget* header = templateFormHeader(this, QStringLiteral("saveTemplate"), DesktopIcons::bookmark(), QStringLiteral("SAVE AS TEMPLATE"),
                                         QStringLiteral("Reuse this session’s structure later"), 2, closeButton_);
    connect(closeButton_, &KvButtonBase::tapped, this, [this] {
        // setSaving hands only the footer's actions to the busy state, so the close button has to
        // test the flag itself.
        if (!isSaving_) close();
    });
    return header;
}

QWidget* SaveTemplateSheet::buildSourceSessionCard() {
    auto* card = new TemplateSheetCard(TemplateSheetCard::Look::source, form_);
    card->setObjectName(QStringLiteral("sourceSessionCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new KvIconView(KvIcon::material(MaterialIcons::history), 18, KvColor::inkMuted, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* caption = new KvLabel(QStringLiteral("SOURCE SESSION"), KvTheme::sans(10, 800, {}, 1.3, 1.2), KvColor::accent, card);
    // Remembered for themeChanged, because this caption's colour depends on the card's tinted
    // background and must be worked out again for each theme.
    accentLabels_ << caption;
    texts->addWidget(caption);
    auto* name = new KvLabel(templateSheetSessionName(*session_), KvTheme::sans(15, 700, {}, 1.3), KvColor::ink, card);
    name->setObjectName(QStringLiteral("sourceSessionName"));
    name->setEllipsis(true);
    texts->addWidget(name);
    auto* meta = KvLabel::wrapping(sessionMeta(*session_), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.6}),
                                   KvColor::inkMuted, card);
    meta->setObjectName(QStringLiteral("sourceSessionMeta"));
    meta->setReadableOn(KvColor::surface);
    // A hidden label takes no room in the layout, so an empty line leaves no gap under the name.
    meta->setVisible(!meta->text().isEmpty());
    texts->addWidget(meta);
    row->addLayout(texts, 1);
    return card;
}

QWidget* SaveTemplateSheet::buildContentsCard() {
    auto* card = new TemplateSheetCard(TemplateSheetCard::Look::contents, form_);
    card->setObjectName(QStringLiteral("templateContentsCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(10);
    // Captures the card and its layout by reference, which holds because it is called only within
    // this method. The icon and the caption share one colour, and objectName goes to the text
    // label, where it can be looked up.
    const auto addRow = [&](char32_t icon, KvColor color, const QString& caption, const QString& text, const QString& objectName) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        auto* iconView = new KvIconView(KvIcon::material(icon), 16, color, card);
        row->addWidget(iconView, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto* captionLabel = new KvLabel(caption, KvTheme::sans(10, 800, {}, 1.3, 1.2), color, card);
        captionLabel->setReadableOn(KvColor::surface);
        texts->addWidget(captionLabel);
        auto* textLabel = KvLabel::wrapping(text, KvTheme::sans(13, 400, {}, 1.35), KvColor::ink, card);
        textLabel->setObjectName(objectName);
        texts->addWidget(textLabel);
        row->addLayout(texts, 1);
        v->addLayout(row);
    };
    addRow(MaterialIcons::checkBox, KvColor::green, QStringLiteral("WILL BE SAVED"), whatWillBeSavedText(*session_),
           QStringLiteral("willBeSaved"));
    v->addWidget(new KvDivider(card));
    // Fixed text that does not depend on the session; it has to stay true to templateFor, which
    // copies none of these.
    addRow(kTemplateSheetIndeterminateBox, KvColor::inkMuted, QStringLiteral("NOT SAVED"),
           QStringLiteral("Teams, players, pods, GPS data, attendance"), QStringLiteral("notSaved"));
    return card;
}

QWidget* SaveTemplateSheet::buildFooter() {
    // The whole set of actions is kept, since setSaving needs it later to switch the footer
    // between busy and ready.
    actions_ = templateFormFooter(this, QStringLiteral("saveTemplateFooter"), QStringLiteral("SAVE TEMPLATE"), DesktopIcons::bookmark());
    cancelButton_ = actions_.cancel;
    saveButton_ = actions_.primary;
    connect(cancelButton_, &KvButtonBase::tapped, this, [this] {
        // Tests the flag itself, so an activation that arrives during a save cannot close the
        // sheet even apart from the button's enabled state.
        if (!isSaving_) close();
    });
    connect(saveButton_, &KvButtonBase::tapped, this, &SaveTemplateSheet::save);
    return actions_.footer;
}

void SaveTemplateSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The route's frame is rounded: all corners as a dialog, the top ones as a bottom sheet.
    const OverlayRoute* route = OverlayRoute::of(this);
    // Without a route the radius is 0 and the sheet is painted with square corners.
    const double radius = route ? route->style().radius : 0;
    const bool sheet = route && route->style().kind == RouteStyle::Kind::sheet;
    const QRectF r = QRectF(rect());
    const QPainterPath shape = KvPaint::roundedPath(r, radius, sheet ? 0 : radius);
    p.fillPath(shape, tokens().surface);
    p.save();
    // The same rounded shape is filled again in the border colour but clipped to the top 2 pixels,
    // so the line follows the corners. The layout's top margin of 2 keeps children off it, and
    // restore ends the clip.
    p.setClipRect(QRectF(0, 0, r.width(), 2));
    p.fillPath(shape, KorvaneTheme::getBorderColor(this));
    p.restore();
}

bool SaveTemplateSheet::focusNextPrevChild(bool next) {
    // The stops in Tab order, ring-shaped: after the save button comes the close button. A new
    // control in the form has to be added here to be reached by this walk.
    const QList<QWidget*> stops = {closeButton_, nameField_->editor(), descriptionField_->editor(), publicToggle_, cancelButton_, saveButton_};
    // When the form's step does not take the move, the usual widget handling gets it.
    return templateFormFocusStep(stops, next, form_, scroll_) || KvWidget::focusNextPrevChild(next);
}

void SaveTemplateSheet::themeChanged() {
    const KvTokens& t = tokens();
    // The same accent share that the source card paints over the surface, mixed into one solid
    // colour, so readability is judged against what really lies behind the caption.
    const QColor tint = mixColor(t.surface, BrutalistStyle::accent(), 0.06);
    for (KvLabel* l : accentLabels_) l->setFixedColor(t.readable(BrutalistStyle::accent(), tint));
    update();
}

// The coroutine outlives this call, so it is given a weak pointer instead of relying on the sheet
// staying alive.
void SaveTemplateSheet::save() { spawn(saveTemplate(QPointer<SaveTemplateSheet>(this)), "SaveTemplateSheet.saveTemplate"); }

void SaveTemplateSheet::setSaving(bool saving) {
    isSaving_ = saving;
    setTemplateFormBusy(actions_, saving, saving ? QStringLiteral("SAVING…") : QStringLiteral("SAVE TEMPLATE"));
}

void SaveTemplateSheet::close() { closeRouteOf(this); }

bool SaveTemplateSheet::isStillShown() const { return templateFormShown(this); }

// Static, so that no member is reached through an implicit this after a suspension; every access
// goes through self, which turns null when the sheet is destroyed.
QCoro::Task<void> SaveTemplateSheet::saveTemplate(QPointer<SaveTemplateSheet> self) {
    if (!self || self->isSaving_) co_return;
    // Runs before the user check, so a blank name is reported at its field first and nothing is
    // sent.
    if (!self->nameField_->validate()) co_return;
    ProviderContainer* container = ProviderContainer::of(self.data());
    const QString userId = templateFormUserId(self, container);
    // Returns before the saving state is set, so the form stays usable for another attempt.
    if (userId.isEmpty()) co_return;
    // Set before the first suspension: a second tap or Enter during the request is then stopped by
    // the first line of this method.
    self->setSaving(true);
    SessionTemplateModel templ = self->templateFor(userId);
    // Copied before templ is moved into the request. Like the template itself it holds the values
    // of this moment, so later edits do not reach the message.
    const QString name = templ.name;
    std::exception_ptr failure;
    try {
        auto created = saveNewTemplate(container, std::move(templ));
        co_await std::move(created); // the new id is not needed here
    } catch (...) {
        // Kept as a pointer, because it may only be shown after the check that the sheet is still
        // there.
        failure = std::current_exception();
    }
    // A sheet dismissed during the request gets neither message, even when the template was
    // stored. Existing is not enough; the sheet must also still be shown.
    if (!self || !self->isStillShown()) co_return;
    if (failure) {
        // Brings back the label and the buttons; the fields are not touched, so the coach can try
        // again with the same values.
        self->setSaving(false);
        StandardSnackbarVariants::error(self, friendlyMessage(failure, QStringLiteral("Failed to save template. Please try again.")));
        co_return;
    }
    // Taken before the sheet goes: the message shows on the window after it.
    QWidget* window = self->window();
    SnackbarMessenger* messenger = SnackbarMessenger::of(self);
    // The message's action can run after the sheet is gone, so it captures the navigator and not
    // self.
    KvNavigator& navigation = self->navigation_;
    self->close();
    auto* bar = new KvSnackBar(QStringLiteral("Template saved: ") + name, SnackbarType::success, std::chrono::seconds(4), window);
    bar->setObjectName(QStringLiteral("templateSavedSnackbar"));
    bar->setPersistent(true);
    bar->setAction(QStringLiteral("View Templates"), [&navigation] { navigation.push(paths::templates()); });
    messenger->show(bar);
}

} // namespace kv
