/*
 * Builds a form dialog that copies a session under a new name and date, with switches for its
 * teams and its structure. The new date and the two option flags live in the dialog, the typed
 * name in a TextController; the setters change a value and then call refresh(), which pushes the
 * state into the widgets. The work runs in coroutines that hold the dialog through a QPointer,
 * because it may close while they wait. duplicate() checks the input and the user before it starts
 * runDuplicate(), which depends on those checks. On success the dialog closes first, then the
 * copy's page is pushed.
 */
#include "app/pages/sessions/desktop/components/macos_duplicate_session_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/config/route_paths.h"

#include "app/components/kv_chip.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/pages/sessions/desktop/components/session_dialog_form.h"
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// One duplication option: a square check box, its title and description; a press anywhere on
// the row flips it. On is the tile's selected state.
KvTileButton* duplicateOptionRow(const QString& title, const QString& description, QWidget* parent) {
    // The row reports presses but does not flip itself: the caller connects tapped, changes its
    // own flag and lets refresh() set the selected state. This keeps one source of truth for the
    // option.
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(title);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The left margin of 46 leaves room for the check box drawn by the painter below: 14 to its
    // left edge, 20 for its width and 12 of gap. Move the box and this margin together.
    KvFormBuilder row(KvFormBuilder::rowLayout(b, QMargins(46, 12, 14, 12), -1));
    auto* sub = KvLabel::wrapping(description, KvTheme::sans(12, 400, {}, 1.35), KvColor::inkMuted, b);
    sub->setReadableOn(KvColor::surface);
    row.column(3, [&](KvFormBuilder& texts) {
        texts.add(new KvLabel(title, KvTheme::sans(12, 800, {}, 1.3, 1.0), KvColor::ink, b))
            .add(sub);
    }, 1);
    // Up and Down move the focus between the controls of the form; the option itself stays as it
    // is.
    b->setKeyHandler([b](QKeyEvent* e) { return sessionDialogArrowFocus(b, e->key(), false); });
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor accent = sessionDialogAccent();
        // A selected row takes 60 percent of the accent in its border. An unselected one takes up
        // to 40 percent with the hover value, so half-way through the hover it has 20 percent.
        const QColor border = mixColor(KorvaneTheme::getBorderColor(&b), accent, b.isSelected() ? 0.6 : 0.4 * b.hoverValue());
        KvPaint::box(p, QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, sessionDialogInputWash(&b), border);
        // The ring appears for keyboard focus alone; a row focused by a mouse press does not get
        // it.
        if (b.hasFocus() && b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()), 5, t.accent);
        const QRectF box(14, 14, 20, 20);
        if (b.isSelected()) {
            KvPaint::box(p, box, 3, accent, accent, 2);
            paintKvIcon(p, box, DesktopIcons::check(), 16, QColor(Qt::white));
        } else {
            // The empty box has the same rectangle, radius and border width as the filled one, so
            // nothing shifts when the option flips.
            KvPaint::box(p, box, 3, sessionDialogInputWash(&b), KorvaneTheme::getBorderColor(&b), 2);
        }
    });
    return b;
}

// The row must come from duplicateOptionRow(), since the cast is unchecked and the dialog keeps
// its rows as plain QWidget pointers. The description repeats the state in words, because the
// check mark is merely painted and a screen reader cannot see it.
void setDuplicateOptionOn(QWidget* row, bool on) {
    static_cast<KvTileButton*>(row)->setSelected(on);
    row->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
}

// The note on what a copy leaves out, in amber.
class DuplicateNote : public KvWidget {
public:
    explicit DuplicateNote(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("duplicateNote"));
        // The left margin of 40 clears the painted icon, which spans 12 to 30, and leaves 10 of
        // gap.
        KvFormBuilder row(KvFormBuilder::rowLayout(this, QMargins(40, 10, 12, 10), -1));
        text_ = KvLabel::wrapping(QStringLiteral("GPS DATA, EVENTS, AND ATTENDANCE HISTORY WILL NOT BE DUPLICATED"),
                                  KvTheme::sans(11, 700, {}, 1.35, 0.8), KvColor::amber, this);
        row.add(text_, 1);
        // Sets the first text colour. It has to come after text_ is created, as the override
        // dereferences it; called from this constructor, it resolves to this class's own version.
        themeChanged();
    }

protected:
    // Readable on the amber tint over the surface.
    void themeChanged() override {
        // The background given here is the tint that paintEvent() draws, 10 percent amber over the
        // surface. If that opacity changes there, it must change here and in the icon colour too,
        // or the readable colour is worked out against the wrong background.
        text_->setFixedColor(tokens().readable(amber(), mixColor(KorvaneTheme::getSurface(this), amber(), 0.10), 4.8));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, withOpacity(amber(), 0.10), withOpacity(amber(), 0.55));
        // The icon is centred on the current height, because the wrapping text can make the note
        // taller: at a height of 50 it starts at 16.
        paintKvIcon(p, QRectF(12, (height() - 18) / 2.0, 18, 18), DesktopIcons::info(), 16,
                    tokens().readable(amber(), mixColor(KorvaneTheme::getSurface(this), amber(), 0.10), 3.0));
    }

private:
    static QColor amber() { return argb(0xFFF5A524); }
    KvLabel* text_;
};

// The source session: what is copied.
class DuplicateSourceBox : public KvWidget {
public:
    DuplicateSourceBox(const SessionModel& session, QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("duplicateSource"));
        // The left margin of 40 keeps the column clear of the icon, painted from 12 to 30.
        KvFormBuilder column(this, QMargins(40, 12, 14, 12), 4);
        column.add(sessionDialogFieldLabel(QStringLiteral("DUPLICATING FROM:"), this));
        auto* name = new KvLabel(session.name.value_or(QStringLiteral("Untitled Session")), KvTheme::sans(15, 700, {}, 1.3), KvColor::ink, this);
        name->setObjectName(QStringLiteral("sourceName"));
        name->setEllipsis(true);
        column.add(name);
        // A session without a date gets no date line at all, so the badges move up under the name.
        if (session.date) {
            auto* date = new KvLabel(MacOSDuplicateSessionDialog::dateText(*session.date), KvTheme::sans(12, 400, {}, 1.3), KvColor::inkMuted, this);
            date->setObjectName(QStringLiteral("sourceDate"));
            date->setReadableOn(KvColor::surface);
            column.add(date);
        }
        const QStringList badges = MacOSDuplicateSessionDialog::badgeTexts(session);
        // Without sport and activity the row is left out, so that an empty layout adds no spacing.
        if (!badges.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->setContentsMargins(0, 4, 0, 0);
            for (const QString& b : badges) {
                // Colours go by the badge's text, and apply when an activity is known. Without
                // that condition a sport whose capitals read MATCH would be coloured as if it were
                // an activity.
                const KvChipTone tone = b == QLatin1String("TRAINING") && session.activity ? KvChipTone::amber
                                        : b == QLatin1String("MATCH") && session.activity ? KvChipTone::red
                                                                                           : KvChipTone::defaultTone;
                row->addWidget(new KvChip(b, tone, false, this));
            }
            // The stretch takes up the spare width, so the chips stay at the left at their own
            // size.
            row->addStretch(1);
            column.add(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, sessionDialogInputWash(this), KorvaneTheme::getBorderColor(this));
        paintKvIcon(p, QRectF(12, 12, 18, 18), DesktopIcons::info(), 16, tokens().inkMuted);
    }
};

} // namespace

// The fallback stands in for a missing name, and the suffix is added in both cases. The result is
// a starting text that the user can edit.
QString MacOSDuplicateSessionDialog::initialName(const SessionModel& session) {
    return session.name.value_or(QStringLiteral("Untitled Session")) + QStringLiteral(" (Copy)");
}

// now matters when the session has no date. The result is not held to the future: copying a
// session of three months ago suggests a day that has passed, and the date picker then opens on
// today.
DateTime MacOSDuplicateSessionDialog::initialDate(const SessionModel& session, const DateTime& now) {
    return (session.date ? *session.date : now).add(Duration::fromDays(7));
}

QString MacOSDuplicateSessionDialog::dateText(const DateTime& date) { return formatDate(date, DateForm::longForm); }

// The activity is compared by exact case. Whatever is not precisely "training" reads MATCH, so
// "Training" does as well. DuplicateSourceBox picks its chip colours by these texts, so a change
// of wording has to be made there too.
QStringList MacOSDuplicateSessionDialog::badgeTexts(const SessionModel& session) {
    QStringList out;
    if (session.sport) out << session.sport->toUpper();
    if (session.activity) out << (*session.activity == QLatin1String("training") ? QStringLiteral("TRAINING") : QStringLiteral("MATCH"));
    return out;
}

// The session is moved into the base class first, so the body reads session_ and not the emptied
// parameter. The id is passed separately, and it is sessionId_ that names the source when the copy
// is made.
MacOSDuplicateSessionDialog::MacOSDuplicateSessionDialog(ProviderContainer* container, SessionModel session, QString sessionId, QWidget* parent)
    : SessionFormDialog(container, std::move(session), parent), sessionId_(std::move(sessionId)) {
    setObjectName(QStringLiteral("duplicateSessionDialog"));
    setAccessibleName(QStringLiteral("DUPLICATE SESSION"));
    // The controller must exist before the name field is built on it further down.
    nameText_ = new TextController(initialName(session_), this);
    newDate_ = initialDate(session_, Clock::instance().now());

    SessionDialogForm dialog = beginSessionDialogForm(this, DesktopIcons::copy(), QStringLiteral("DUPLICATE SESSION"),
                                                      QStringLiteral("Create a copy with customizable options"));
    close_ = dialog.close;
    QWidget* body = dialog.body;
    KvFormBuilder& v = dialog.form;
    v.add(new DuplicateSourceBox(session_, body)).gap(22);
    v.add(sessionDialogSectionHeading(QStringLiteral("NEW SESSION DETAILS"), body)).gap(14);
    // Runs on edits of the name. The first edit after an error clears it; with no error showing it
    // returns at once, which spares a full refresh() and a changed signal for every key typed.
    const auto edited = [this] {
        if (!nameError_) return;
        nameError_.reset();
        refresh();
    };
    const SessionDialogNameField name = addSessionDialogNameField(v, nameText_, QStringLiteral("Enter new session name"),
                                                                  QStringLiteral("newSessionName"), edited, [this] { duplicate(); });
    nameField_ = name.field;
    nameErrorLine_ = name.errorLine;
    v.gap(16).add(sessionDialogFieldLabel(QStringLiteral("NEW DATE"), body)).gap(8);
    dateSelector_ = new SessionDialogSelector(DesktopIcons::calendar(), dateText(newDate_), body);
    dateSelector_->setObjectName(QStringLiteral("newDate"));
    connect(dateSelector_, &KvButtonBase::tapped, this, &MacOSDuplicateSessionDialog::pickDate);
    v.add(dateSelector_).gap(24);

    v.add(sessionDialogSectionHeading(QStringLiteral("DUPLICATION OPTIONS"), body)).gap(14);
    auto* teams = duplicateOptionRow(QStringLiteral("INCLUDE TEAMS AND PLAYERS"),
                                         QStringLiteral("Copy team assignments and player enrollments (status reset to confirmed)"), body);
    teams->setObjectName(QStringLiteral("includeTeams"));
    // The flag is flipped, not the tile: the setter's refresh() brings the tile into line. The
    // structure row works the same way.
    connect(teams, &KvButtonBase::tapped, this, [this] { setIncludeTeamsAndPlayers(!includeTeams_); });
    teamsOption_ = teams;
    v.add(teams).gap(10);
    auto* structure = duplicateOptionRow(QStringLiteral("INCLUDE SESSION STRUCTURE"),
                                             QStringLiteral("Copy drills, periods, and session configuration"), body);
    structure->setObjectName(QStringLiteral("includeStructure"));
    connect(structure, &KvButtonBase::tapped, this, [this] { setIncludeStructure(!includeStructure_); });
    structureOption_ = structure;
    v.add(structure).gap(18).add(new DuplicateNote(body));
    const SessionDialogActions actions = endSessionDialogForm(this, dialog, QStringLiteral("DUPLICATE"), DesktopIcons::copy());
    cancel_ = actions.cancel;
    cancel_->setLook(sessionDialogButtonLook(false, 0.5));
    duplicate_ = actions.primary;
    connect(duplicate_, &KvButtonBase::tapped, this, &MacOSDuplicateSessionDialog::duplicate);

    // Comes last because refresh() dereferences the error line, the date selector, both option
    // rows and both buttons.
    refresh();
}

MacOSDuplicateSessionDialog::~MacOSDuplicateSessionDialog() = default;

QString MacOSDuplicateSessionDialog::newName() const { return nameText_->text(); }

// Rewrites the widgets from the fields, whichever of them changed, so it can be called again
// without harm. Call it after each change to nameError_, newDate_, busy_ or an option flag. The
// close button is left alone here, so the dialog can still be closed while a copy is being made.
void MacOSDuplicateSessionDialog::refresh() {
    showSessionDialogError(nameErrorLine_, nameError_);
    dateSelector_->setText(dateText(newDate_));
    setDuplicateOptionOn(teamsOption_, includeTeams_);
    setDuplicateOptionOn(structureOption_, includeStructure_);
    cancel_->setActive(!busy_);
    duplicate_->setActive(!busy_);
    duplicate_->setBusy(busy_);
    emit changed();
}

void MacOSDuplicateSessionDialog::setIncludeTeamsAndPlayers(bool on) {
    includeTeams_ = on;
    refresh();
}

void MacOSDuplicateSessionDialog::setIncludeStructure(bool on) {
    includeStructure_ = on;
    refresh();
}

void MacOSDuplicateSessionDialog::setNewDate(const DateTime& date) {
    newDate_ = date;
    refresh();
}

void MacOSDuplicateSessionDialog::pickDate() { spawn(runDatePicker(this), "MacOSDuplicateSessionDialog.pickDate"); }

QCoro::Task<void> MacOSDuplicateSessionDialog::runDatePicker(QPointer<MacOSDuplicateSessionDialog> self) {
    // A QCoro task starts at once and runs up to its first co_await, so self can be used without a
    // check until the picker opens. Today is taken in local time, as the picker deals in calendar
    // days.
    const DateTime now = Clock::instance().now().toLocal();
    const DateTime until = now.add(Duration::fromDays(365));
    const QDate first(now.year(), now.month(), now.day()), last(until.year(), until.month(), until.day());
    // The date may be held in UTC, so it is converted before its day is taken; near midnight the
    // two days differ.
    const DateTime shown = self->newDate_.toLocal();
    // A new date outside the offered days opens the picker on the nearest one.
    const QDate initial = std::clamp(QDate(shown.year(), shown.month(), shown.day()), first, last);
    const std::optional<QDate> picked = co_await showKvDatePicker(self.data(), initial, first, last);
    // The dialog may have closed while the picker was up, so self is checked before it is used. A
    // dismissed picker leaves the date as it was.
    if (!picked || !isOpen(self)) co_return;
    // The picked day becomes local midnight; the time of day held before is not carried over.
    self->setNewDate(DateTime::local(picked->year(), picked->month(), picked->day()));
}

// The pointer passed on is null once the dialog has been destroyed. Ask this after each co_await,
// before touching self.
bool MacOSDuplicateSessionDialog::isOpen(const QPointer<MacOSDuplicateSessionDialog>& self) { return sessionDialogIsOpen(self.data()); }

void MacOSDuplicateSessionDialog::duplicate() {
    // Enter in the name field calls this directly and does not go through the button, so the
    // inactive button alone would not stop a second copy.
    if (busy_) return;
    // The trimmed text is tested, so a name made of spaces is refused too. The field keeps what
    // was typed.
    if (nameText_->text().trimmed().isEmpty()) {
        nameError_ = QStringLiteral("Session name is required");
        refresh();
        return;
    }
    // Without a container there is no user either, and the same message appears. runDuplicate()
    // relies on this test: it dereferences the user and the id unchecked.
    const std::optional<UserModel> user = container_ ? container_->read(userStateProvider) : std::nullopt;
    if (!user || !user->id || user->id->isEmpty()) {
        StandardSnackbarVariants::error(this, QStringLiteral("User not authenticated"));
        return;
    }
    spawn(runDuplicate(this), "MacOSDuplicateSessionDialog.duplicate");
}

QCoro::Task<void> MacOSDuplicateSessionDialog::runDuplicate(QPointer<MacOSDuplicateSessionDialog> self) {
    // Set before the first co_await, so the dialog is already busy when duplicate() returns.
    self->busy_ = true;
    self->refresh();
    // What the copy needs is taken out of the dialog now. After the co_await self may be null, and
    // the values stay fixed even if the date or an option is changed meanwhile.
    ProviderContainer* container = self->container_;
    const QString name = self->nameText_->text().trimmed();
    const QString userId = *container->read(userStateProvider)->id;
    const QString sourceId = self->sessionId_;
    const DateTime date = self->newDate_;
    const bool structure = self->includeStructure_;
    const bool teams = self->includeTeams_;
    QString newId;
    std::exception_ptr failure;
    try {
        // The list shows the copy whether or not the dialog is still open.
        newId = co_await kv::duplicateSession(container, sourceId, name, date, userId, structure, teams);
    } catch (...) {
        // The exception is kept for later, so that the test for an open dialog comes first for
        // success and failure alike.
        failure = std::current_exception();
    }
    // If the dialog was closed meanwhile, the outcome is not reported and no page is opened; a
    // finished copy still exists.
    if (!isOpen(self)) co_return;
    if (failure) {
        // Makes the buttons usable again for another try. The name, date and options are
        // untouched. On success busy_ stays set, since the dialog is about to close.
        self->busy_ = false;
        self->refresh();
        StandardSnackbarVariants::error(self.data(), QStringLiteral("Failed to duplicate session: ") + exceptionText(failure));
        co_return;
    }
    // The window and navigator are looked up while the dialog is still in place, because they are
    // found through it. The message then goes to the window, which outlasts the dialog.
    QPointer<QWidget> window = self->window();
    KvNavigator* navigator = navigatorFor(self.data());
    closeRouteOf(self.data());
    if (window) StandardSnackbarVariants::success(window, QStringLiteral("Session duplicated: ") + name);
    // Pushed after the dialog's route has closed, so the details page lands over the page below
    // and not over the dialog.
    if (navigator) navigator->push(paths::sessionDetails(newId));
}

QCoro::Task<void> MacOSDuplicateSessionDialog::show(const QWidget* context, const SessionModel& session, const QString& sessionId) {
    // The dialog takes its own copy of the session, so later changes to the caller's model do not
    // reach it. It is created without a parent and handed to the route.
    auto* dialog = new MacOSDuplicateSessionDialog(ProviderContainer::of(context), session, sessionId);
    co_await showRoute<bool>(context, makeSessionDialogRoute(dialog, 500, 650));
}

} // namespace kv
