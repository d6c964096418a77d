/*
 * Supplies the shared pieces of the forms that create a session, in a dialog look and a page look.
 * One group handles data: filtering templates, taking over a picked team, asking for a day and
 * creating the record with failures logged. The rest are factories and small painted widgets. A
 * factory fills a KvTileLook, builds a KvTileButton from it and sets names and sizes; some also
 * install a painter for what the look can't express. The caller places the result and handles its
 * taps.
 */
#include "app/pages/sessions/desktop/components/create_session_parts.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/templates/template_provider.h"
#include "platform/base/log_categories.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {
// Shared by the dialog's colour fades and the knob of its template switch, so they move at one
// pace.
constexpr int kDialogAnimMs = 120;
TextStyle dialogControlStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }
} // namespace

// ---- what both forms do ---------------------------------------------------------------------

std::vector<SessionTemplateModel> templatesMatching(const std::vector<SessionTemplateModel>& all,
                                                    const std::optional<QString>& activity, const QString& sport) {
    // A missing activity or an empty sport switches that test off; with both given, a template
    // must pass both. Case is ignored, so "training" matches "Training", and the kept templates
    // stay in their given order. An activity that is present but empty is still compared, unlike
    // an empty sport.
    std::vector<SessionTemplateModel> kept;
    for (const SessionTemplateModel& t : all) {
        if (activity && t.activity.compare(*activity, Qt::CaseInsensitive) != 0) continue;
        if (!sport.isEmpty() && t.sport.compare(sport, Qt::CaseInsensitive) != 0) continue;
        kept.push_back(t);
    }
    return kept;
}

KvFlowLayout* createSessionFlow(QWidget* box, int gap) {
    auto* flow = new KvFlowLayout(box, gap, gap);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    return flow;
}

std::optional<QString> takePickedTeam(CreateSessionTeamPicker* picker, const std::optional<TeamModel>& team,
                                      std::optional<QString>& pickedTeamId) {
    // Stores the id first and gives the picker that same value, so the two agree. No team, or a
    // team without an id, clears the selection.
    pickedTeamId = team ? team->id : std::nullopt;
    if (picker) picker->setSelectedTeamId(pickedTeamId);
    // Returns a sport when the team names one; an empty string counts as none, so the caller can
    // tell that there is nothing to take over.
    if (team && team->sport && !team->sport->isEmpty()) return *team->sport;
    return std::nullopt;
}

// Resumes when the date picker is done, and gives nullopt when no day was picked. The widget
// passed as over is used by the picker while this waits.
QCoro::Task<std::optional<DateTime>> pickSessionDay(QWidget* over, DateTime shown) {
    // The day is taken in local time, because near midnight it can differ: 23:30 UTC is already
    // the next day two hours further east.
    const DateTime d = shown.toLocal();
    const std::optional<QDate> picked = co_await showKvDatePicker(over, QDate(d.year(), d.month(), d.day()), QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!picked) co_return std::nullopt;
    // Built from year, month and day alone, so the time of day in shown is not carried over.
    co_return DateTime::local(picked->year(), picked->month(), picked->day());
}

// Turns a thrown std::exception into a result with failed set, so callers check the flag instead
// of catching. The record, template and team id are taken by value and live in the coroutine's
// frame, but container is a plain pointer and must stay valid until the call completes.
QCoro::Task<SessionCreation> createSessionLogged(ProviderContainer* container, SessionModel record,
                                                 std::optional<SessionTemplateModel> templ, std::optional<QString> teamId) {
    SessionCreation out;
    QString failure;
    try {
        // A template without an id ends up the same as no template.
        const std::optional<QString> templateId = templ ? templ->id : std::nullopt;
        out.id = co_await createSessionFrom(container, std::move(record), templateId, teamId);
    } catch (const std::exception& e) {
        out.failed = true;
        // Copies the message, since the exception is gone once the handler ends and the logging
        // comes after it.
        failure = QString::fromUtf8(e.what());
    }
    if (out.failed) qCDebug(kvApp).noquote() << QStringLiteral("Error creating session: ") + failure;
    co_return out;
}

// ---- the dialog's look ------------------------------------------------------------------------

TextStyle createSessionCaptionStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }

// The ink is adjusted for contrast against the surface colour, so captions belong on that
// background.
KvLabel* createSessionCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, createSessionCaptionStyle(), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Builds an option tile for either look. A chip keeps the width of its text, while the other shape
// expands to share the row. The label also serves as object name and accessible name.
KvTileButton* createSessionChoice(const QString& label, bool chip, bool selected, CreateSessionLook look, QWidget* parent) {
    const bool page = look == CreateSessionLook::page;
    KvTileLook l = KvTileLooks::choice();
    // Chip radii are half the heights given in the size hint below, 34 / 2 = 17 and 32 / 2 = 16,
    // which makes the ends fully round. Change them together.
    l.radius = page ? (chip ? 17 : 6) : (chip ? 16 : 4);
    if (!page) {
        l.fill = kvTone(KvColor::background);
        l.hoverFill = kvTone(KvColor::surface);
        l.border = kvTone(KvColor::lineStrong);
        l.hoverBorder = chip ? std::optional(kvTone(KvColor::accent)) : std::nullopt;
        l.colorMs = kDialogAnimMs;
        l.title.style = dialogControlStyle(chip ? 700 : 600);
        // A chip keeps one weight in both states, so selecting it doesn't change its text width;
        // the wider tiles have room for a heavier one.
        l.title.selectedStyle = dialogControlStyle(chip ? 700 : 800);
    }
    auto* b = new KvTileButton(l, parent);
    b->setTitle(label);
    b->setSelected(selected);
    b->setObjectName(label);
    b->setAccessibleName(label);
    if (!chip && !page) b->setFixedHeight(40);
    b->setSizePolicy(chip ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measures the title and text scale of the button it is handed, so the hint follows later
    // changes to them. It captures two flags by value and nothing that ends with this function.
    b->setSizeHint([chip, page](const KvTileButton& w) {
        if (page) {
            const QSizeF s = KvText::measure(createSessionSans(13, 600), w.title(), KvText::kUnbounded, {.textScale = w.textScale()});
            return QSize(int(std::ceil(s.width())) + 32, chip ? 34 : 38);
        }
        if (!chip) return QSize(120, 40);
        // Uses the weight set for chips above, or the measured width would not fit the drawn text.
        // A title 45.2 wide gives 46 + 28 = 74.
        const QSizeF s = KvText::measure(dialogControlStyle(700), w.title(), KvText::kUnbounded, {.textScale = w.textScale()});
        return QSize(int(std::ceil(s.width())) + 28, 32);
    });
    return b;
}

// Returns the box without a value; showCreateSessionValue puts the date in. The object name is
// fixed, so the box can be found whatever date it shows.
KvTileButton* createSessionDateBox(QWidget* parent) {
    KvTileLook l{.fill = kvTone(KvColor::background),
                 .hoverFill = kvTone(KvColor::raised),
                 .border = kvTone(KvColor::lineStrong),
                 .hoverBorder = kvTone(KvColor::accent),
                 .radius = 4,
                 .icon = {.x = 12, .box = 18, .size = 16},
                 .trailing = {.x = 32, .box = 20, .size = 18},
                 .textX = 40,
                 .textRight = 36,
                 .title = {.style = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 500}), .ellipsis = false}};
    auto* b = new KvTileButton(l, parent);
    b->setIcon(DesktopIcons::calendar());
    b->setTrailingIcon(DesktopIcons::chevronDown());
    b->setObjectName(QStringLiteral("sessionDateField"));
    b->setFixedHeight(40);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(240, 40));
    return b;
}

// Sets both together, so a screen reader announces the value that is on display.
void showCreateSessionValue(KvTileButton* box, const QString& text) {
    box->setTitle(text);
    box->setAccessibleName(text);
}

// Puts a caption before a line that takes the remaining width. The line is a bare widget that
// paints nothing itself: the layout gives it a place, and paintEvent fills that place.
CreateSessionSectionHeader::CreateSessionSectionHeader(const QString& title, QWidget* parent) : KvWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(createSessionCaption(title.toUpper(), this));
    line_ = new QWidget(this);
    line_->setFixedHeight(1);
    h->addWidget(line_, 1, Qt::AlignVCenter);
}

void CreateSessionSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The child's geometry is in this widget's coordinates, so it can be filled directly. Painting
    // it here picks up the current line colour.
    p.fillRect(line_->geometry(), tokens().line);
}

// Builds the dialog's template switch as one tile, with the switch itself drawn by a painter on
// top of the look.
KvTileButton* createSessionTemplateToggle(bool on, QWidget* parent) {
    KvTileLook l{.fill = {},
                 .hoverFill = kvTone(KvColor::raised),
                 .selectedFill = kvTone(KvColor::accent, 0.06),
                 .border = kvTone(KvColor::lineStrong),
                 .selectedBorder = kvTone(KvColor::accent),
                 .radius = 6,
                 .icon = {.x = 14, .box = 22, .size = 20, .selectedColor = kvTone(KvColor::accent)},
                 .textX = 48,
                 .textRight = 64,
                 .title = {.style = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}), .top = 11},
                 .subtitle = {.style = KvTheme::sansStyle({.fontSize = 12}), .color = kvTone(KvColor::inkMuted), .top = 31, .height = 18}};
    auto* b = new KvTileButton(l, parent);
    b->setIcon(DesktopIcons::bookmark());
    b->setTitle(QStringLiteral("Use a template"));
    b->setSubtitle(QStringLiteral("Start with pre-defined drills or periods."));
    b->setObjectName(QStringLiteral("useTemplateToggle"));
    b->setAccessibleName(QStringLiteral("Use a template"));
    b->setFixedHeight(60);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(320, 60));
    // The painter keeps this pointer, so the tween has to live as long as the button can paint.
    auto* knob = new KvTween(b, kDialogAnimMs);
    b->setPainter([knob](QPainter& p, const KvTileButton& w) {
        // The switch.
        const KvTokens& t = w.tokens();
        const bool on = w.isSelected();
        // At the hinted width of 320 the track runs from 264 to 304, within the 64 pixels that
        // textRight keeps free of text.
        const QRectF track(w.width() - 56, (w.height() - 22) / 2.0, 40, 22);
        const double k = knob->value();
        p.setPen(Qt::NoPen);
        p.setBrush(on ? t.accent : t.lineStrong);
        p.drawRoundedRect(track, 11, 11);
        p.setBrush(on ? t.onFill(t.accent) : t.surface);
        // The knob travels 18 pixels: off it sits 3 from the left end, on it covers 21 to 37 of
        // 40, which leaves 3 at the right.
        p.drawEllipse(QRectF(track.left() + 3 + k * 18, track.top() + 3, 16, 16));
    });
    // The painter takes its colours from the selected state and the knob's place from the tween,
    // so both are set from the same flag.
    b->setSelected(on);
    knob->setOn(on);
    return b;
}

// Builds a template card of fixed size. The two looks differ in colours, letter case, icons and
// measures, so a change to one branch usually needs a look at the other.
KvTileButton* createSessionTemplateCard(const SessionTemplateModel& templ, bool chosen, CreateSessionLook look, QWidget* parent,
                                        double radius) {
    const bool dialog = look == CreateSessionLook::dialog;
    const bool training = templ.activity.toLower() == QLatin1String("training");
    KvTileLook l;
    if (dialog) {
        // The title box spans 32 to 66 and the subtitle starts at 92 - 22 = 70. The 92 is the card
        // height set at the end, so the two must change together.
        l = {.fill = kvTone(KvColor::background),
             .hoverFill = kvTone(KvColor::raised),
             .selectedFill = kvTone(KvColor::accent, 0.08),
             .border = kvTone(KvColor::lineStrong),
             .hoverBorder = kvTone(KvColor::inkMuted),
             .selectedBorder = kvTone(KvColor::accent),
             .colorMs = kDialogAnimMs,
             .radius = radius,
             .icon = {.x = 10, .top = 8, .box = 18, .size = 16, .selectedColor = kvTone(KvColor::accent)},
             .trailing = {.x = 28, .top = 8, .box = 18, .size = 16, .color = kvTone(KvColor::accent)},
             .textX = 10,
             .textRight = 10,
             .title = {.style = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6}),
                       .top = 32,
                       .height = 34,
                       .alignment = Qt::AlignLeft | Qt::AlignTop,
                       .maxLines = 2},
             .subtitle = {.style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0}),
                          .color = kvTone(KvColor::inkMuted),
                          .top = 92 - 22,
                          .height = 14,
                          .alignment = Qt::AlignLeft | Qt::AlignTop,
                          .ellipsis = false}};
    } else {
        // On the accent fill the texts take its readable colour.
        l = {.fill = kvTone(KvColor::raised),
             .hoverFill = kvTone(KvColor::raised2),
             .selectedFill = kvTone(KvColor::accent),
             .border = kvTone(KvColor::line),
             .selectedBorder = kvTone(KvColor::accent),
             .radius = radius,
             .selectedBorderWidth = 2,
             .selectedRingColor = kvOnFill(KvColor::accent),
             .icon = {.x = 12, .top = 10, .box = 20, .size = 18, .color = kvTone(KvColor::accent), .selectedColor = kvOnFill(KvColor::accent)},
             .trailing = {.x = 32, .top = 10, .box = 20, .size = 18, .color = kvOnFill(KvColor::accent)},
             .textX = 12,
             .textRight = 12,
             .title = {.style = createSessionSans(13, 600),
                       .selectedColor = kvOnFill(KvColor::accent),
                       .top = 36,
                       .height = 38,
                       .alignment = Qt::AlignLeft | Qt::AlignTop,
                       .maxLines = 2},
             .subtitle = {.style = createSessionSans(11, 500),
                          .color = kvReadable(KvColor::inkMuted, KvColor::raised),
                          .selectedColor = kvOnFill(KvColor::accent),
                          .top = 104 - 26,
                          .height = 16,
                          .alignment = Qt::AlignLeft | Qt::AlignTop,
                          .ellipsis = false}};
    }
    auto* b = new KvTileButton(l, parent);
    b->setSelected(chosen);
    // The looks use different icon pairs: the runner means training in the dialog, but on the page
    // it marks the activities other than training.
    if (dialog) b->setIcon(training ? DesktopIcons::running() : DesktopIcons::flag());
    else b->setIcon(training ? DesktopIcons::fitness() : DesktopIcons::running());
    // The check mark follows the chosen argument at build time and is set apart from the selected
    // state.
    if (chosen) b->setTrailingIcon(DesktopIcons::checkCircle());
    // Capitals are for display; the accessible name below keeps the template's own spelling.
    b->setTitle(dialog ? templ.name.toUpper() : templ.name);
    // Without a duration the card has no subtitle. A value of 90 reads "90 MIN" in the dialog and
    // "90 min" on the page.
    if (templ.expectedDurationMinutes)
        b->setSubtitle(QString::number(*templ.expectedDurationMinutes) + (dialog ? QStringLiteral(" MIN") : QStringLiteral(" min")));
    // Cards of one look share this name, so a search by object name can match several.
    b->setObjectName(dialog ? QStringLiteral("templateCard") : QStringLiteral("pageTemplateCard"));
    b->setAccessibleName(templ.name);
    // The heights 92 and 104 are repeated in the subtitle tops of the looks above.
    if (dialog) b->setFixedSize(170, 92);
    else b->setFixedSize(180, 104);
    return b;
}

// The half pixel inset centres the one pixel border on whole pixels, so it isn't blurred or cut at
// the widget's edge.
void CreateSessionNoteBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().background, tokens().line, 1);
}

// ---- the page's look --------------------------------------------------------------------------

TextStyle createSessionSans(double size, int weight) { return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}); }

// Pass as on the colour that really lies behind the text, because the contrast is worked out
// against it.
KvLabel* createSessionText(const QString& text, const TextStyle& style, KvColor color, KvColor on, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(on);
    return l;
}

// Two labels are used because the star needs its own colour and weight. The spacing is zero, so
// the gap comes from the space in " *", and the stretch holds both at the left.
QWidget* createSessionRequiredLabel(const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(createSessionText(text, createSessionSans(13, 600), KvColor::ink, KvColor::surface, w));
    h->addWidget(createSessionText(QStringLiteral(" *"), createSessionSans(13, 700), KvColor::red, KvColor::surface, w));
    h->addStretch(1);
    return w;
}

CreateSessionButton::CreateSessionButton(const QString& label, Kind kind, QWidget* parent, std::optional<KvIcon> lead,
                                         std::optional<KvIcon> trail)
    : KvButtonBase(parent), label_(label), kind_(kind), lead_(lead), trail_(trail) {
    setObjectName(label);
    setAccessibleName(label);
    trackHover(120);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Busy also means inactive. Ending it makes the button active whatever it was before, so a caller
// that wants it inactive must set that afterwards.
void CreateSessionButton::setBusy(bool busy) {
    busy_ = busy;
    setActive(!busy);
    update();
}

// A label 80.3 wide gives 81 + 32 = 113, and an icon on either side adds 22. The busy state
// doesn't enter, so the button keeps its size while the arc replaces the label.
QSize CreateSessionButton::sizeHint() const {
    const QSizeF s = KvText::measure(createSessionSans(13, 600), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width())) + 32 + (lead_ ? 22 : 0) + (trail_ ? 22 : 0), 36);
}

void CreateSessionButton::paintBody(QPainter& p, const KvTokens& t) {
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = t.ink;
    const bool enabled = isActive();
    if (kind_ == Kind::primary) {
        // A busy button is inactive too, so busy_ is tested as well to keep the accent fill
        // instead of the disabled look.
        const QColor fill = enabled || busy_ ? t.accent : t.raised2;
        KvPaint::box(p, r, 6, hovered() && enabled ? withOpacity(fill, 0.9) : fill, fill, 1);
        ink = enabled || busy_ ? t.onFill(t.accent) : t.inkMuted;
    } else if (kind_ == Kind::secondary) {
        KvPaint::box(p, r, 6, hovered() && enabled ? t.raised : QColor(Qt::transparent), t.lineStrong, 1);
        ink = enabled ? t.ink : t.inkMuted;
    } else {
        // The remaining kind has no box at rest and gets a fill under the pointer while active.
        if (hovered() && enabled) KvPaint::box(p, r, 6, t.raised, Qt::transparent, 0);
        ink = enabled ? t.ink : t.inkMuted;
    }
    if (busy_) {
        p.setPen(QPen(ink, 2));
        const double s = 16;
        // Qt counts arc angles in sixteenths of a degree: this starts at the top and runs 270
        // degrees clockwise, ending at the left. The return then skips label, icons and focus
        // ring.
        p.drawArc(QRectF((width() - s) / 2, (height() - s) / 2, s, s), 90 * 16, -270 * 16);
        return;
    }
    const TextStyle style = createSessionSans(13, 600);
    const QSizeF ts = KvText::measure(style, label_, KvText::kUnbounded, {.textScale = textScale()});
    // Counts the same 22 per icon as sizeHint. A label 80 wide with a lead icon totals 102, and in
    // the hinted width of 134 it starts at 16.
    const double total = ts.width() + (lead_ ? 22 : 0) + (trail_ ? 22 : 0);
    double x = (width() - total) / 2;
    if (lead_) {
        paintKvIcon(p, QRectF(x, 0, 18, height()), *lead_, 16, ink);
        // Covers the 18 pixel icon box and a gap of 4; the step after the label leaves the same
        // gap before the trailing icon.
        x += 22;
    }
    TextStyle s = style;
    s.color = ink;
    KvText::draw(p, QRectF(x, 0, ts.width() + 1, height()), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    x += ts.width() + 4;
    if (trail_) paintKvIcon(p, QRectF(x, 0, 18, height()), *trail_, 16, ink);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
}

// Builds an empty selector field. Its value, and whether it can be cleared, come later through
// setCreateSessionSelectorValue.
KvTileButton* createSessionSelector(const QString& name, KvIcon icon, QWidget* parent, std::function<void()> onClear) {
    KvTileLook l{.fill = kvTone(KvColor::raised),
                 .hoverFill = kvTone(KvColor::raised2),
                 .border = kvTone(KvColor::line),
                 .radius = 6,
                 .icon = {.x = 12, .box = 20, .size = 18, .color = kvTone(KvColor::accent)},
                 .trailing = {.x = 32, .box = 20, .size = 18},
                 .textX = 42,
                 .textRight = 42,
                 .title = {.style = createSessionSans(13, 500), .color = kvTone(KvColor::inkMuted)}};
    auto* b = new KvTileButton(l, parent);
    b->setIcon(icon);
    b->setTrailingIcon(DesktopIcons::chevronDown());
    // Installs the clear action with no width yet; setCreateSessionSelectorValue widens it when
    // there is something to clear.
    b->setTrailingAction(0, std::move(onClear), true);
    b->setObjectName(name);
    b->setFixedHeight(44);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(300, 44));
    return b;
}

void setCreateSessionSelectorValue(KvTileButton* selector, const QString& text, bool placeholder, bool clearable) {
    // Works on a copy of the look, so the changes take effect through setLook below.
    KvTileLook l = selector->look();
    l.title.color = kvTone(placeholder ? KvColor::inkMuted : KvColor::ink);
    l.trailing.size = clearable ? 14 : 18;
    selector->setLook(l);
    selector->setTrailingIcon(clearable ? DesktopIcons::close() : DesktopIcons::chevronDown());
    // The icon and the width of the action change together: a clearable field shows a cross with a
    // 40 pixel area, any other a chevron with none.
    selector->setTrailingActionWidth(clearable ? 40 : 0);
    showCreateSessionValue(selector, text);
}

// Builds a step whose state is negative when done, zero when current and positive when still
// ahead: a green check, an accent number or a muted number.
KvTileButton* createSessionStepItem(int ordinal, const QString& title, const QString& subtitle, int state, bool tappable, double radius,
                                    QWidget* parent) {
    auto* b = new KvTileButton({.fill = {}, .hoverFill = kvTone(KvColor::raised), .selectedFill = kvTone(KvColor::accent, 0.5), .border = {},
                                .radius = radius},
                               parent);
    b->setSelected(state == 0);
    // The painter captures its values by copy, so showing another state or title takes a new tile.
    b->setPainter([ordinal, title, subtitle, state, tappable](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const QRectF badge(10, (w.height() - 28) / 2.0, 28, 28);
        p.setPen(Qt::NoPen);
        const QColor fill = state < 0 ? t.green : state == 0 ? t.accent : t.raised;
        p.setBrush(fill);
        p.drawEllipse(badge);
        if (state < 0) {
            paintKvIcon(p, badge, DesktopIcons::check(), 16, t.onFill(t.green));
        } else {
            TextStyle s = createSessionSans(12, 700);
            s.color = state == 0 ? t.onFill(t.accent) : t.readable(t.inkMuted, t.raised);
            KvText::draw(p, badge, s, QString::number(ordinal), {.alignment = Qt::AlignCenter, .textScale = w.textScale()});
        }
        // The current step's fill is the accent at half strength over the surface. The contrast
        // needs the resulting opaque colour, so it is mixed here; the 0.5 must match selectedFill
        // above.
        const QColor base = state == 0 ? mixColor(t.surface, t.accent, 0.5) : t.surface;
        TextStyle a = createSessionSans(13, state == 0 ? 600 : 500);
        a.color = tappable ? t.readable(t.ink, base) : t.inkMuted;
        TextStyle sub = createSessionSans(11);
        sub.color = tappable ? t.readable(t.inkMuted, base) : withOpacity(t.inkMuted, 0.5);
        // The badge ends at 38, so the text starts 10 pixels after it, and a width of w - 56
        // leaves 8 at the right. The title covers 9 to 29 in height, right above the subtitle.
        KvText::draw(p, QRectF(48, 9, w.width() - 56, 20), a, title, {.ellipsis = true, .textScale = w.textScale()});
        KvText::draw(p, QRectF(48, 29, w.width() - 56, 18), sub, subtitle, {.ellipsis = true, .textScale = w.textScale()});
    });
    b->setObjectName(title);
    b->setAccessibleName(title);
    b->setFixedHeight(56);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(200, 56));
    b->setActive(tappable);
    return b;
}

// Builds the page's template row for one fixed state. Using the switch reports the opposite state
// but doesn't redraw the row, so the caller has to replace it with one built for the new value.
KvTileButton* createSessionTemplateRow(bool on, double radius, std::function<void(bool)> onSwitch, QWidget* parent) {
    KvTileLook l{.fill = kvTone(KvColor::raised),
                 .hoverFill = kvTone(KvColor::raised2),
                 .border = kvTone(KvColor::line),
                 .radius = radius,
                 .icon = {.x = 14, .box = 22, .size = 20, .color = kvTone(KvColor::accent)},
                 .textX = 48,
                 .textRight = 72,
                 .title = {.style = createSessionSans(14, 600), .top = 12, .alignment = Qt::AlignLeft | Qt::AlignTop},
                 .subtitle = {.style = createSessionSans(12),
                              .color = kvTone(KvColor::inkMuted),
                              .top = 33,
                              .height = 18,
                              .alignment = Qt::AlignLeft | Qt::AlignTop}};
    auto* b = new KvTileButton(l, parent);
    b->setIcon(DesktopIcons::document());
    b->setTitle(QStringLiteral("Use a template"));
    b->setSubtitle(QStringLiteral("Start with pre-defined drills or periods"));
    b->setPainter([on](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const QRectF track(w.width() - 56, (w.height() - 24) / 2.0, 42, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? t.accent : t.lineStrong);
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(QColor(Qt::white));
        // The knob is 18 wide in a track of 42: at 3 when off and at 21 when on, it keeps 3 pixels
        // from either end.
        p.drawEllipse(QRectF(track.left() + (on ? 21 : 3), track.top() + 3, 18, 18));
    });
    // The 64 pixel area is wider than the 56 from the track's left edge to the row's right edge,
    // so a tap slightly beside the switch still counts.
    b->setTrailingAction(64, [onSwitch = std::move(onSwitch), on] {
        // Calling an empty std::function would throw, so a row without a handler ignores the tap.
        if (onSwitch) onSwitch(!on);
    });
    b->setObjectName(QStringLiteral("useTemplateRow"));
    b->setAccessibleName(QStringLiteral("Use a template"));
    b->setFixedHeight(64);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(400, 64));
    return b;
}

void CreateSessionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, tokens().color(fill_), tokens().line, 1);
}

// Fixes the thickness alone; the length is left to the layout.
CreateSessionRule::CreateSessionRule(bool vertical, QWidget* parent) : KvWidget(parent) {
    if (vertical) setFixedWidth(1);
    else setFixedHeight(1);
}

void CreateSessionRule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().line);
}

void CreateSessionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The accent is mostly transparent here, so whatever lies behind the strip tints the result.
    p.fillRect(rect(), withOpacity(tokens().accent, 0.3));
}

} // namespace kv
