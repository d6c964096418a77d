/*
 * Builds and runs the dialog that edits an existing session. The constructor copies the session's
 * values into form fields held by the dialog, builds the widgets from helpers in the unnamed
 * namespace, then fills them through refresh(). The setters change one form field and call
 * refresh(), which pushes the whole state back into the widgets and emits changed(), so widgets
 * mirror the fields; the name and duration texts stay in their controllers. Saving joins the
 * fields in updatedSession() and hands the result to the session list's notifier. The pickers and
 * the save are static coroutines holding a QPointer, because the dialog can be gone when they
 * resume.
 */
#include "app/pages/sessions/desktop/components/macos_edit_session_dialog.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/session_dialog_form.h"
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Shared by the activity and sport options. editSportChoice() both measures and paints with it, so
// the width hint fits the text that is drawn.
TextStyle editChoiceStyle() { return KvTheme::sans(12, 800, {}, 1.2, 1.2); }

// TRAINING or MATCH: filled with the accent while selected. Its object name ends in its value.
KvTileButton* editActivityOption(const QString& label, const QString& value, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // refresh() and activityOption() rebuild this name to find the option, so the prefix must stay
    // the same in all three places.
    b->setObjectName(QStringLiteral("activity_") + value);
    b->setAccessibleName(label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(120, 44));
    // Arrows move along the options and pick the one reached, as in a radio group.
    b->setKeyHandler([b](QKeyEvent* e) {
        // Returning false leaves a key that is not an arrow move to the button's normal handling.
        if (!sessionDialogArrowFocus(b, e->key(), true)) return false;
        // Focus has already moved at this point, so the focus widget is the option reached. The
        // comparison with b avoids activating the same option again when focus stayed where it
        // was, and the cast gives null when something other than a button has focus.
        if (auto* reached = dynamic_cast<KvButtonBase*>(QApplication::focusWidget()); reached && reached != b) reached->activate();
        return true;
    });
    b->setPainter([label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor accent = sessionDialogAccent();
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        // Unselected, the fill's opacity follows the hover value: 0 gives a clear box, 0.5 gives 3
        // percent accent and 1 gives 6 percent. The border blends towards the accent at the same
        // pace.
        if (b.isSelected()) KvPaint::box(p, r, 4, accent, accent, 2);
        else KvPaint::box(p, r, 4, withOpacity(accent, 0.06 * b.hoverValue()),
                          mixColor(KorvaneTheme::getBorderColor(&b), accent, b.hoverValue()), 1);
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 5, t.accent);
        TextStyle s = editChoiceStyle();
        s.color = b.isSelected() ? t.onFill(accent) : t.ink;
        KvText::draw(p, QRectF(b.rect()), s, label, {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
    });
    return b;
}

// One sport: tinted with the accent and bordered with it while selected. Its title is the label.
KvTileButton* editSportChoice(const QString& label, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(label);
    // sportChoiceTexts() reads the label back from the title, as the painter's captured copy
    // cannot be reached from outside.
    b->setTitle(label);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto hint = [label](const KvTileButton& b) {
        // The width is the text at the current text scale plus 32 pixels, rounded up so that the
        // label is not cut: a label 50.4 wide gives 83. The height stays 36 at any scale.
        const QSizeF s = KvText::measure(editChoiceStyle(), label, KvText::kUnbounded, {.textScale = b.textScale()});
        return QSize(int(std::ceil(s.width() + 32)), 36);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    // Arrows move the focus here without picking the sport reached, unlike the activity options,
    // so walking past a sport leaves the choice alone.
    b->setKeyHandler([b](QKeyEvent* e) { return sessionDialogArrowFocus(b, e->key(), true); });
    b->setPainter([label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor accent = sessionDialogAccent();
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        // The 0.15 must match the share used for the text colour below, which is worked out
        // against this same tint.
        if (b.isSelected()) KvPaint::box(p, r, 4, withOpacity(accent, 0.15), accent, 2);
        else KvPaint::box(p, r, 4, sessionDialogInputWash(&b), mixColor(KorvaneTheme::getBorderColor(&b), accent, b.hoverValue()), 1);
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 5, t.accent);
        TextStyle s = editChoiceStyle();
        // Readable on the tint over the surface.
        s.color = b.isSelected() ? t.readable(accent, mixColor(KorvaneTheme::getSurface(&b), accent, 0.15)) : t.ink;
        KvText::draw(p, QRectF(b.rect()), s, label, {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
    });
    return b;
}

// The ball-in-play switch: a white thumb on an accent track when on (selected). The thumb moves
// with the child tween "switchMove".
KvTileButton* editSessionSwitch(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // The button owns the tween, so the raw pointer captured by the painter is good for as long as
    // the button paints. setEditSwitchOn() looks the tween up by its object name.
    auto* move = new KvTween(b, 120);
    move->setObjectName(QStringLiteral("switchMove"));
    b->setObjectName(QStringLiteral("ballInPlaySwitch"));
    b->setAccessibleName(QStringLiteral("BALL IN PLAY"));
    b->setFixedSize(44, 24);
    b->setPainter([move](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const double v = move->value();
        const QRectF track = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        const QColor off = KorvaneTheme::getBorderColor(&b);
        KvPaint::box(p, track, track.height() / 2, mixColor(off, sessionDialogAccent(), v), mixColor(t.lineStrong, sessionDialogAccent(), v), 1);
        // With the fixed 44 by 24 size the track is 42 by 22 and the thumb 16 across. Its left
        // edge runs from 4 at value 0 to 24 at value 1, which leaves 3 pixels to the track's edge
        // at both ends.
        const double d = track.height() - 6;
        const QRectF thumb(track.left() + 3 + v * (track.width() - 6 - d), track.top() + 3, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(mixColor(t.inkMuted, QColor(Qt::white), v));
        p.drawEllipse(thumb);
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), b.height() / 2.0, t.accent);
    });
    return b;
}

// Takes a widget made by editSessionSwitch(): the cast is unchecked and the named tween must be
// there. Selection, thumb and spoken state are set together so that they agree.
void setEditSwitchOn(QWidget* sw, bool on) {
    static_cast<KvTileButton*>(sw)->setSelected(on);
    sw->findChild<KvTween*>(QStringLiteral("switchMove"))->setOn(on);
    sw->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
}

// In place of the sport choices when the user has no sport options.
class EditNoSportsNote : public KvWidget {
public:
    explicit EditNoSportsNote(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("noSportsNote"));
        // The left margin of 42 keeps the text clear of the icon, which is painted from x 14 to 32
        // and is not part of the layout.
        KvFormBuilder row(KvFormBuilder::rowLayout(this, QMargins(42, 12, 12, 12), -1));
        auto* text = KvLabel::wrapping(QStringLiteral("NO PREFERRED SPORTS SET. UPDATE YOUR PROFILE."), KvTheme::sans(11, 700, {}, 1.3, 0.8),
                                       KvColor::inkMuted, this);
        text->setReadableOn(KvColor::surface);
        row.add(text, 1);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, sessionDialogInputWash(this), KorvaneTheme::getBorderColor(this));
        paintKvIcon(p, QRectF(14, (height() - 18) / 2.0, 18, 18), DesktopIcons::warning(), 18, t.amber);
    }
};

// The ball-in-play row: icon, title, description and the switch.
class EditToggleRow : public KvWidget {
public:
    EditToggleRow(QWidget* control, QWidget* parent) : KvWidget(parent) {
        // The icon is painted from x 16 to 36 outside the layout, so the left margin of 48 leaves
        // 12 pixels before the texts, the same as the layout's spacing.
        KvFormBuilder row(KvFormBuilder::rowLayout(this, QMargins(48, 12, 14, 12), 12));
        auto* sub = new KvLabel(QStringLiteral("Track when the ball is actively in play"), KvTheme::sans(12, 400, {}, 1.3), KvColor::inkMuted, this);
        sub->setReadableOn(KvColor::surface);
        row.column(2, [&](KvFormBuilder& texts) {
            texts.add(new KvLabel(QStringLiteral("BALL IN PLAY"), KvTheme::sans(12, 800, {}, 1.3, 1.0), KvColor::ink, this)).add(sub);
        }, 1);
        row.add(control, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, sessionDialogInputWash(this), KorvaneTheme::getBorderColor(this));
        paintKvIcon(p, QRectF(16, (height() - 20) / 2.0, 20, 20), DesktopIcons::sportscourt(), 20, sessionDialogAccent());
    }
};

// A missing value becomes an empty string, so callers that must tell missing from empty check
// has_value() first, as refresh() does.
QString editLower(const std::optional<QString>& s) { return s ? s->toLower() : QString(); }

// NONE takes entry 0, so the value at index i sits at entry i + 1. editMenuIndex(),
// chooseClassification() and chooseIntensity() rely on this shift and must change with it.
QStringList editMenuEntries(const QStringList& values, QString (*text)(const QString&)) {
    QStringList out{QStringLiteral("NONE")};
    for (const QString& v : values) out << text(v);
    return out;
}

// The value's menu entry (1 onwards), or none when it is not among the options.
std::optional<int> editMenuIndex(const QStringList& values, const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    // The match is exact, case included: among the intensities "AMBER" is at index 1 and gives
    // entry 2, while "amber" is not found and gives none.
    const int i = int(values.indexOf(*value));
    return i < 0 ? std::nullopt : std::optional<int>(i + 1);
}

// Clears the column, hiding what it held at once (out of the focus chain).
void editClearColumn(QLayout* layout) {
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widget goes through deleteLater(), which lets it finish an event it may be handling when
    // the rebuild happens.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A nested layout is itself the item, so it has to be emptied before the delete below
        // destroys it.
        if (QLayout* inner = item->layout()) editClearColumn(inner);
        delete item;
    }
}

} // namespace

// ---- values and texts ----------------------------------------------------------------------------

const QStringList& MacOSEditSessionDialog::classificationValues() {
    // Made once, on first use. The order fixes the menu's entry numbers, and the spelling is what
    // gets stored and compared, so a change to either affects how existing sessions show.
    static const QStringList v = {QStringLiteral("Attack"), QStringLiteral("Defence"), QStringLiteral("Kicking"),
                                  QStringLiteral("Rugby"),  QStringLiteral("Match"),   QStringLiteral("Skills")};
    return v;
}

const QStringList& MacOSEditSessionDialog::intensityValues() {
    static const QStringList v = {QStringLiteral("RED"), QStringLiteral("AMBER"), QStringLiteral("GREEN")};
    return v;
}

QString MacOSEditSessionDialog::classificationText(const QString& value) { return value.toUpper(); }

// The labels are for the exact stored spellings. Anything else falls through to capitals, so a
// stored "red" shows as "RED" rather than "HIGH (RED)".
QString MacOSEditSessionDialog::intensityText(const QString& value) {
    if (value == QLatin1String("RED")) return QStringLiteral("HIGH (RED)");
    if (value == QLatin1String("AMBER")) return QStringLiteral("MEDIUM (AMBER)");
    if (value == QLatin1String("GREEN")) return QStringLiteral("LOW (GREEN)");
    return value.toUpper();
}

QString MacOSEditSessionDialog::dateText(const DateTime& date) {
    return formatDate(date, DateForm::shortForm).toUpper();
}

QString MacOSEditSessionDialog::timeText(QTime time, bool use24Hour) {
    // The English locale keeps the marker as AM or PM whatever the desktop's language: 14:05 gives
    // "14:05" or "2:05 PM".
    return QLocale(QLocale::English).toString(time, use24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP")).toUpper();
}

bool MacOSEditSessionDialog::desktopUses24HourTime() {
    // The desktop's setting is read from its short time format: one with an AM/PM marker, such as
    // "h:mm AP", means 12-hour, and one without, such as "HH:mm", means 24-hour.
    return !displayLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

// ---- the dialog ----------------------------------------------------------------------------------

MacOSEditSessionDialog::MacOSEditSessionDialog(ProviderContainer* container, SessionModel session, QWidget* parent)
    : SessionFormDialog(container, std::move(session), parent) {
    setObjectName(QStringLiteral("editSessionDialog"));
    setAccessibleName(QStringLiteral("EDIT SESSION"));
    // Taken once, so that a session with neither date nor start time gets both from the same
    // instant.
    const DateTime now = Clock::instance().now().toLocal();
    nameText_ = new TextController(session_.name.value_or(QString()), this);
    durationText_ = new TextController(session_.expected_duration_minutes ? QString::number(*session_.expected_duration_minutes) : QString(), this);
    activity_ = session_.activity.value_or(QStringLiteral("training"));
    // The form keeps the sport in lower case, as setSport() does, so a session stored with "Rugby"
    // is sent back as "rugby" even when the sport was not touched.
    if (session_.sport) sport_ = session_.sport->toLower();
    date_ = session_.date ? session_.date->toLocal() : now;
    const DateTime start = session_.start_time ? session_.start_time->toLocal() : now;
    // Seconds are dropped, because the form works in hours and minutes and updatedSession() sends
    // zero seconds.
    startTime_ = QTime(start.hour(), start.minute());
    classification_ = session_.session_classification;
    intensity_ = session_.session_intensity;
    ballInPlay_ = session_.ball_in_play.value_or(false);

    SessionDialogForm dialog = beginSessionDialogForm(this, DesktopIcons::edit(), QStringLiteral("EDIT SESSION"),
                                                      QStringLiteral("Update session details and settings"));
    close_ = dialog.close;
    QWidget* body = dialog.body;
    KvFormBuilder& v = dialog.form;
    v.add(sessionDialogSectionHeading(QStringLiteral("SESSION DETAILS"), body)).gap(12);
    const SessionDialogNameField name = addSessionDialogNameField(v, nameText_, QStringLiteral("e.g., Morning Training"), QStringLiteral("sessionName"),
                                                                  [this] { clearNameError(); }, [this] { save(); });
    nameField_ = name.field;
    nameErrorLine_ = name.errorLine;
    v.gap(14);

    v.add(sessionDialogFieldLabel(QStringLiteral("ACTIVITY TYPE"), body)).gap(8);
    v.row(12, [&](KvFormBuilder& activities) {
        for (const auto& [label, value] : {std::pair{"TRAINING", "training"}, std::pair{"MATCH", "match"}}) {
             auto* option = editActivityOption(QString::fromLatin1(label), QString::fromLatin1(value), body);
             // The handler runs long after this loop has ended, so it captures its own copy of the
             // value.
             const QString picked = QString::fromLatin1(value);
             connect(option, &KvButtonBase::tapped, this, [this, picked] { setActivity(picked); });
             activities.add(option, 1);
             activityOptions_ << option;
         }
     }).gap(14);

    v.add(sessionDialogFieldLabel(QStringLiteral("SPORT"), body)).gap(8);
    // This area keeps its place in the form while rebuildSports() replaces what is inside it, so
    // the rows around it are not touched when the options change.
    sportArea_ = new QWidget(body);
    sportColumn_ = KvFormBuilder(sportArea_, {}, -1).column();
    v.add(sportArea_).gap(14);

    auto* dateLabel = sessionDialogFieldLabel(QStringLiteral("SESSION DATE"), body);
    dateSelector_ = new SessionDialogSelector(DesktopIcons::calendar(), dateText(date_), body);
    dateSelector_->setObjectName(QStringLiteral("sessionDate"));
    connect(dateSelector_, &KvButtonBase::tapped, this, &MacOSEditSessionDialog::pickDate);
    auto* timeLabel = sessionDialogFieldLabel(QStringLiteral("START TIME"), body);
    timeSelector_ = new SessionDialogSelector(DesktopIcons::clock(), timeText(startTime_, desktopUses24HourTime()), body);
    timeSelector_->setObjectName(QStringLiteral("startTime"));
    connect(timeSelector_, &KvButtonBase::tapped, this, &MacOSEditSessionDialog::pickTime);
    // Date and time side by side, each under its label.
    v.row(16, [&](KvFormBuilder& when) {
         when.column(8, [&](KvFormBuilder& date) { date.add(dateLabel).add(dateSelector_); }, 1)
             .column(8, [&](KvFormBuilder& time) { time.add(timeLabel).add(timeSelector_); }, 1);
     }).gap(20);

    v.add(sessionDialogSectionHeading(QStringLiteral("OPTIONAL SETTINGS"), body)).gap(14);
    const std::optional<int> classIndex = editMenuIndex(classificationValues(), classification_);
    classificationField_ = new KvDropdownField(QStringLiteral("CLASSIFICATION"), editMenuEntries(classificationValues(), &classificationText),
                                               classIndex, QStringLiteral("SELECT..."), std::nullopt, body);
    classificationField_->setObjectName(QStringLiteral("classification"));
    connect(classificationField_, &KvDropdownField::changed, this, &MacOSEditSessionDialog::chooseClassification);
    const std::optional<int> intensityIndex = editMenuIndex(intensityValues(), intensity_);
    intensityField_ = new KvDropdownField(QStringLiteral("INTENSITY"), editMenuEntries(intensityValues(), &intensityText), intensityIndex,
                                          QStringLiteral("SELECT..."), std::nullopt, body);
    intensityField_->setObjectName(QStringLiteral("intensity"));
    connect(intensityField_, &KvDropdownField::changed, this, &MacOSEditSessionDialog::chooseIntensity);
    v.row({{classificationField_, 1}, {intensityField_, 1}}, 16).gap(14);

    durationField_ = new KvFormField(QStringLiteral("EXPECTED DURATION (MINUTES)"),
                                     {.controller = durationText_, .hint = QStringLiteral("e.g., 90"), .keyboardType = KeyboardType::number,
                                      .suffix = QStringLiteral("MIN")},
                                     body);
    durationField_->setObjectName(QStringLiteral("expectedDuration"));
    // The input hint guides on-screen keyboards and does not stop other text from being typed,
    // which is why updatedSession() still checks that the text parses. Return in this field saves,
    // like the button.
    if (auto* line = qobject_cast<QLineEdit*>(durationField_->editor())) {
        line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(line, &QLineEdit::returnPressed, this, &MacOSEditSessionDialog::save);
    }
    v.add(durationField_).gap(14);

    auto* sw = editSessionSwitch(body);
    setEditSwitchOn(sw, ballInPlay_);
    connect(sw, &KvButtonBase::tapped, this, [this] { setBallInPlay(!ballInPlay_); });
    switch_ = sw;
    v.add(new EditToggleRow(sw, body));
    const SessionDialogActions actions =
        endSessionDialogForm(this, dialog, QStringLiteral("SAVE CHANGES"), std::nullopt, QStringLiteral("editSessionFooter"));
    cancel_ = actions.cancel;
    save_ = actions.primary;
    connect(save_, &KvButtonBase::tapped, this, &MacOSEditSessionDialog::save);

    // Set up after the widgets, since the callback rebuilds part of them. The subscription is a
    // member because the callback captures this and belongs to the dialog's lifetime. With no
    // container there is nothing to watch, and the sports area shows its note.
    if (container_) {
        sportsWatch_ = std::make_unique<ProviderSubscription>(
            container_->listen(filteredSportOptionsProvider, [this](const std::vector<SportOptionModel>&) { rebuildSports(); }));
    }
    // Must stay at the end: rebuildSports() uses the activity options and the date selector, and
    // the refresh() it finishes with uses the dropdowns, the switch and the footer buttons, none
    // of which is checked for null.
    rebuildSports();
    refresh();
}

// Defined here rather than in the header because the unique_ptr to ProviderSubscription needs the
// full type to delete it, and the header has just a forward declaration.
MacOSEditSessionDialog::~MacOSEditSessionDialog() = default;

QString MacOSEditSessionDialog::name() const { return nameText_->text(); }
QString MacOSEditSessionDialog::expectedDurationText() const { return durationText_->text(); }

QWidget* MacOSEditSessionDialog::activityOption(const QString& value) const {
    for (QWidget* w : activityOptions_)
        if (w->objectName() == QStringLiteral("activity_") + value) return w;
    return nullptr;
}

QWidget* MacOSEditSessionDialog::ballInPlaySwitch() const { return switch_; }

QStringList MacOSEditSessionDialog::sportChoiceTexts() const {
    QStringList out;
    for (QWidget* w : sportChoices_) out << static_cast<KvTileButton*>(w)->title();
    return out;
}

// The index counts the buttons as shown, which follow the order of sportOptions_. None means that
// no sport is set or that the stored one is not among the user's options.
std::optional<int> MacOSEditSessionDialog::selectedSportChoice() const {
    for (int i = 0; i < sportChoices_.size(); ++i)
        if (static_cast<KvTileButton*>(sportChoices_[i])->isSelected()) return i;
    return std::nullopt;
}

bool MacOSEditSessionDialog::showsNoSportsNote() const { return noSportsNote_ != nullptr; }

// Replaces the sport buttons with ones for the current options, at construction and again when the
// provider reports a change. sport_ is left alone, so a chosen sport that drops out of the list is
// still saved and is selected again if it comes back.
void MacOSEditSessionDialog::rebuildSports() {
    sportOptions_ = container_ ? container_->read(filteredSportOptionsProvider) : std::vector<SportOptionModel>{};
    // Asked before clearing, because hiding the focused button moves the focus away and the answer
    // would be lost.
    const bool hadFocus = sportArea_->isAncestorOf(focusWidget());
    editClearColumn(sportColumn_);
    // The old buttons are now waiting to be deleted, so their pointers must go before refresh()
    // walks this list.
    sportChoices_.clear();
    noSportsNote_ = nullptr;
    if (sportOptions_.empty()) {
        noSportsNote_ = new EditNoSportsNote(sportArea_);
        sportColumn_->addWidget(noSportsNote_);
    } else {
        // The choices are children of one holder, so clearing the column later has a single widget
        // to hide and delete, and the buttons go with it.
        auto* holder = new QWidget(sportArea_);
        auto* flow = new KvFlowLayout(holder, 12, 12);
        flow->setStartAligned(true);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const SportOptionModel& option : sportOptions_) {
            auto* choice = editSportChoice(option.title.toUpper(), holder);
            const QString value = option.value.toLower();
            connect(choice, &KvButtonBase::tapped, this, [this, value] { setSport(value); });
            flow->addWidget(choice);
            sportChoices_ << choice;
        }
        sportColumn_->addWidget(holder);
    }
    // Keyboard order: activity, the sports in order, then the date.
    QWidget* previous = activityOptions_.last();
    for (QWidget* c : sportChoices_) {
        setTabOrder(previous, c);
        previous = c;
    }
    setTabOrder(previous, dateSelector_);
    // Qt leaves children added to a visible parent hidden at first, so they are shown here, before
    // one may be given the focus. The attribute test skips widgets hidden on purpose, among them
    // the old content that editClearColumn() hid and that is still a child until its deletion.
    // Before the dialog is shown this is not needed, as showing the parent shows them too.
    if (sportArea_->isVisible())
        for (QWidget* w : sportArea_->findChildren<QWidget*>())
            if (w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    // Focus that was on a sport goes to the first new choice, or to the date when there is none,
    // so that a keyboard user keeps their place.
    if (hadFocus) (sportChoices_.isEmpty() ? static_cast<QWidget*>(dateSelector_) : sportChoices_.first())->setFocus();
    refresh();
}

// Writes the whole form state into the widgets and then emits changed(). It reads the fields and
// never alters them, so calling it more often than needed does no harm to the form.
void MacOSEditSessionDialog::refresh() {
    showSessionDialogError(nameErrorLine_, nameError_);
    for (QWidget* w : activityOptions_) {
        const bool on = w->objectName() == QStringLiteral("activity_") + activity_;
        static_cast<KvTileButton*>(w)->setSelected(on);
        w->setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    }
    // Button i stands for option i, and the double bound keeps the index inside both lists. Case
    // is ignored, so "rugby" selects an option valued "Rugby"; with no sport set nothing is
    // selected, not even an option with an empty value.
    for (int i = 0; i < sportChoices_.size() && i < int(sportOptions_.size()); ++i)
        static_cast<KvTileButton*>(sportChoices_[i])->setSelected(sport_.has_value() && editLower(sport_) == sportOptions_[size_t(i)].value.toLower());
    dateSelector_->setText(dateText(date_));
    timeSelector_->setText(timeText(startTime_, desktopUses24HourTime()));
    // A stored value that is not an option shows as itself (in capitals) in place of "SELECT...".
    classificationField_->setValue(editMenuIndex(classificationValues(), classification_));
    classificationField_->setFallbackText(classification_ ? std::optional<QString>(classificationText(*classification_)) : std::nullopt);
    intensityField_->setValue(editMenuIndex(intensityValues(), intensity_));
    intensityField_->setFallbackText(intensity_ ? std::optional<QString>(intensityText(*intensity_)) : std::nullopt);
    setEditSwitchOn(switch_, ballInPlay_);
    // Both buttons are inactive during a save and come back when setSaving(false) runs, which lets
    // the user try again after a failure.
    cancel_->setActive(!saving_);
    save_->setActive(!saving_);
    save_->setBusy(saving_);
    emit changed();
}

void MacOSEditSessionDialog::clearNameError() {
    // With no error showing there is nothing to redraw, so neither refresh() nor changed() runs.
    if (!nameError_) return;
    nameError_.reset();
    refresh();
}

void MacOSEditSessionDialog::setActivity(const QString& activity) {
    activity_ = activity;
    refresh();
}

void MacOSEditSessionDialog::setSport(const QString& value) {
    sport_ = value.toLower();
    refresh();
}

void MacOSEditSessionDialog::setDate(QDate day) {
    // Just the calendar day is taken. The time of day lives in startTime_, and the two are joined
    // in updatedSession().
    date_ = DateTime::local(day.year(), day.month(), day.day());
    refresh();
}

void MacOSEditSessionDialog::setStartTime(QTime time) {
    // Cut to whole minutes as in the constructor: 09:30:45 is kept as 09:30.
    startTime_ = QTime(time.hour(), time.minute());
    refresh();
}

void MacOSEditSessionDialog::setBallInPlay(bool on) {
    ballInPlay_ = on;
    refresh();
}

void MacOSEditSessionDialog::chooseClassification(int entry) {
    // Entry 2 stores the value at index 1, "Defence". Entry 0 and numbers past the end keep the
    // present value, and the refresh() that follows sets the box back to it.
    if (entry >= 1 && entry <= classificationValues().size()) classification_ = classificationValues()[entry - 1];
    refresh();
}

void MacOSEditSessionDialog::chooseIntensity(int entry) {
    // The same shift applies here: entry 3 stores "GREEN", and 0 or 4 leaves the intensity as it
    // was.
    if (entry >= 1 && entry <= intensityValues().size()) intensity_ = intensityValues()[entry - 1];
    refresh();
}

SessionModel MacOSEditSessionDialog::updatedSession() const {
    // Joins the chosen day with the chosen time in local time: 14 March 2025 and 09:30 give 14
    // March 2025, 09:30:00. Changing the date therefore moves the start time along with it.
    const DateTime start = DateTime::local(date_.year(), date_.month(), date_.day(), startTime_.hour(), startTime_.minute(), 0);
    // Stays none unless the trimmed text is a whole number that fits: " 90 " gives 90, while an
    // empty field, "1.5" or a number too large for 64 bits gives none.
    std::optional<int64_t> minutes;
    const QString text = durationText_->text().trimmed();
    if (!text.isEmpty()) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (ok) minutes = n;
    }
    // Builds a new model and leaves session_ as it was opened, so a failed save can be repeated
    // from the same starting point.
    return session_.copyWith({.activity = activity_,
                              .ball_in_play = ballInPlay_,
                              .date = date_,
                              .expected_duration_minutes = minutes,
                              .name = nameText_->text().trimmed(),
                              .session_classification = classification_,
                              .session_intensity = intensity_,
                              .sport = sport_,
                              .start_time = start});
}

// The coroutine is given a QPointer made from this, which turns null by itself if the dialog is
// destroyed while the picker is open.
void MacOSEditSessionDialog::pickDate() { spawn(runDatePicker(this), "MacOSEditSessionDialog.pickDate"); }
void MacOSEditSessionDialog::pickTime() { spawn(runTimePicker(this), "MacOSEditSessionDialog.pickTime"); }

QCoro::Task<void> MacOSEditSessionDialog::runDatePicker(QPointer<MacOSEditSessionDialog> self) {
    const QDate first(2020, 1, 1), last(2100, 1, 1);
    // The picker's start day is brought into its range, so a session dated 1 May 2019 opens the
    // picker at 1 January 2020. The dialog's own date changes only when a day is picked.
    const QDate initial = std::clamp(QDate(self->date_.year(), self->date_.month(), self->date_.day()), first, last);
    const std::optional<QDate> picked = co_await showKvDatePicker(self.data(), initial, first, last);
    // Without a pick the date stays as it was. The open check has to come before self is used
    // again, because the dialog may have closed or been destroyed during the wait.
    if (!picked || !isOpen(self)) co_return;
    self->setDate(*picked);
}

QCoro::Task<void> MacOSEditSessionDialog::runTimePicker(QPointer<MacOSEditSessionDialog> self) {
    const std::optional<QTime> picked = co_await showKvTimePicker(self.data(), self->startTime_);
    if (!picked || !isOpen(self)) co_return;
    self->setStartTime(*picked);
}

bool MacOSEditSessionDialog::isOpen(const QPointer<MacOSEditSessionDialog>& self) { return sessionDialogIsOpen(self.data()); }

void MacOSEditSessionDialog::setSaving(bool saving) {
    saving_ = saving;
    refresh();
}

void MacOSEditSessionDialog::save() {
    // Return in a text field can reach this while the save button is inactive, so the flag is what
    // stops a second save from starting alongside the first.
    if (saving_) return;
    // A name of spaces counts as missing, since updatedSession() trims it too. The message stays
    // until clearNameError() removes it.
    if (nameText_->text().trimmed().isEmpty()) {
        nameError_ = QStringLiteral("SESSION NAME IS REQUIRED");
        refresh();
        return;
    }
    spawn(runSave(this), "MacOSEditSessionDialog.save");
}

QCoro::Task<void> MacOSEditSessionDialog::runSave(QPointer<MacOSEditSessionDialog> self) {
    // Set before the first wait, so that a further call to save() is turned away from here on.
    self->setSaving(true);
    ProviderContainer* container = self->container_;
    // Fetched now because the dialog may no longer exist after the wait. The success message is
    // shown on this window once the dialog has been closed.
    QPointer<QWidget> window = self->window();
    std::exception_ptr failure;
    // Held by the save itself, not the dialog: the list's holder must live until the save has
    // refreshed the session's details, also when the dialog is closed meanwhile.
    ProviderSubscription keepList;
    try {
        // Thrown inside the try so that a missing container takes the same path as a failed
        // update: the buttons come back and the error is shown.
        if (!container) throw std::runtime_error("no state container");
        SessionModel updated = self->updatedSession();
        // Taken before the update starts. The callback is empty because the subscription is there
        // to hold the list, not to react to it.
        keepList = container->listen(sessionProvider, [](const AsyncValue<PaginatedSessions>&) {});
        co_await container->notifier(sessionProvider).updateSession(std::move(updated));
    } catch (...) {
        // Kept for later so that success and failure share the open check and the reset of the
        // saving state below.
        failure = std::current_exception();
    }
    // When the dialog was closed during the save, the coroutine ends here without a message for
    // either outcome, and self is not touched again.
    if (!isOpen(self)) co_return;
    self->setSaving(false);
    if (failure) {
        StandardSnackbarVariants::error(self.data(), QStringLiteral("Failed to update session: ") + exceptionText(failure));
        co_return;
    }
    // The true passed here becomes the result of open(). The dialog must not be used after this,
    // so the message goes to the window, which is checked because it may have gone during the
    // save.
    closeRouteOf(self.data(), true);
    if (window) StandardSnackbarVariants::success(window, QStringLiteral("Session updated successfully"));
}

QCoro::Task<std::optional<bool>> MacOSEditSessionDialog::open(const QWidget* context, SessionModel session) {
    // The dialog is created without a parent and handed to the route. Its container is looked up
    // from the context it opens over, so it works on the same state as the page below.
    auto* dialog = new MacOSEditSessionDialog(ProviderContainer::of(context), std::move(session));
    return showRoute<bool>(context, makeSessionDialogRoute(dialog, 560, 750));
}

QCoro::Task<void> MacOSEditSessionDialog::show(const QWidget* context, const SessionModel& session) {
    // Drops the outcome. The session is copied as open() is called, before this coroutine first
    // waits, so the caller's reference need not last until the dialog closes.
    co_await open(context, session);
}

} // namespace kv
