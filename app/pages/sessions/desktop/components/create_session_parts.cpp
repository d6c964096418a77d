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
constexpr int kDialogAnimMs = 120;
TextStyle dialogControlStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }
} // namespace

// ---- what both forms do ---------------------------------------------------------------------

std::vector<SessionTemplateModel> templatesMatching(const std::vector<SessionTemplateModel>& all,
                                                    const std::optional<QString>& activity, const QString& sport) {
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
    pickedTeamId = team ? team->id : std::nullopt;
    if (picker) picker->setSelectedTeamId(pickedTeamId);
    if (team && team->sport && !team->sport->isEmpty()) return *team->sport;
    return std::nullopt;
}

QCoro::Task<std::optional<DateTime>> pickSessionDay(QWidget* over, DateTime shown) {
    const DateTime d = shown.toLocal();
    const std::optional<QDate> picked = co_await showKvDatePicker(over, QDate(d.year(), d.month(), d.day()), QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!picked) co_return std::nullopt;
    co_return DateTime::local(picked->year(), picked->month(), picked->day());
}

QCoro::Task<SessionCreation> createSessionLogged(ProviderContainer* container, SessionModel record,
                                                 std::optional<SessionTemplateModel> templ, std::optional<QString> teamId) {
    SessionCreation out;
    QString failure;
    try {
        const std::optional<QString> templateId = templ ? templ->id : std::nullopt;
        out.id = co_await createSessionFrom(container, std::move(record), templateId, teamId);
    } catch (const std::exception& e) {
        out.failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (out.failed) qCDebug(kvApp).noquote() << QStringLiteral("Error creating session: ") + failure;
    co_return out;
}

// ---- the dialog's look ------------------------------------------------------------------------

TextStyle createSessionCaptionStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }

KvLabel* createSessionCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, createSessionCaptionStyle(), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

CreateSessionChoice::CreateSessionChoice(const QString& label, bool chip, bool selected, CreateSessionLook look, QWidget* parent)
    : KvButtonBase(parent), label_(label), chip_(chip), selected_(selected), look_(look) {
    if (look_ == CreateSessionLook::dialog) {
        fill_ = new KvColorAnim(this, kDialogAnimMs);
        border_ = new KvColorAnim(this, kDialogAnimMs);
    }
    setObjectName(label);
    setAccessibleName(label);
    trackHover(kDialogAnimMs);
    if (!chip_ && look_ == CreateSessionLook::dialog) setFixedHeight(40);
    setSizePolicy(chip_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateSessionChoice::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
}

QSize CreateSessionChoice::sizeHint() const {
    if (look_ == CreateSessionLook::page) {
        const QSizeF s = KvText::measure(createSessionSans(13, 600), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 32, chip_ ? 34 : 38);
    }
    if (!chip_) return QSize(120, 40);
    const QSizeF s = KvText::measure(dialogControlStyle(700), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width())) + 28, 32);
}

void CreateSessionChoice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool page = look_ == CreateSessionLook::page;
    const double radius = page ? (chip_ ? 17 : 6) : (chip_ ? 16 : 4);
    TextStyle s;
    if (page) {
        const QColor fill = selected_ ? t.accent : (hovered() ? t.raised2 : t.raised);
        KvPaint::box(p, r, radius, fill, selected_ ? t.accent : t.line, 1);
        s = createSessionSans(13, selected_ ? 600 : 500);
    } else {
        const QColor fill = selected_ ? t.accent : (hovered() ? t.surface : t.background);
        const QColor border = selected_ || (chip_ && hovered()) ? t.accent : t.lineStrong;
        KvPaint::box(p, r, radius, fill_->value(fill), border_->value(border), 1);
        s = dialogControlStyle(chip_ ? 700 : (selected_ ? 800 : 600));
    }
    s.color = selected_ ? t.onFill(t.accent) : t.ink;
    KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius, t.accent);
}

CreateSessionDateBox::CreateSessionDateBox(QWidget* parent) : KvButtonBase(parent) {
    setObjectName(QStringLiteral("sessionDateField"));
    trackHover(kDialogAnimMs);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateSessionDateBox::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

void CreateSessionDateBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 4, hovered() ? t.raised : t.background, hovered() ? t.accent : t.lineStrong, 1);
    paintKvIcon(p, QRectF(12, 0, 18, height()), DesktopIcons::calendar(), 16, t.inkMuted);
    TextStyle s = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 500});
    s.color = t.ink;
    KvText::draw(p, QRectF(40, 0, width() - 76, height()), s, text_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    paintKvIcon(p, QRectF(width() - 32, 0, 20, height()), DesktopIcons::chevronDown(), 18, t.inkMuted);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, t.accent);
}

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
    p.fillRect(line_->geometry(), tokens().line);
}

CreateSessionTemplateToggle::CreateSessionTemplateToggle(QWidget* parent) : KvButtonBase(parent), knob_(new KvTween(this, kDialogAnimMs)) {
    setObjectName(QStringLiteral("useTemplateToggle"));
    setAccessibleName(QStringLiteral("Use a template"));
    trackHover(kDialogAnimMs);
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateSessionTemplateToggle::setOn(bool on) {
    on_ = on;
    knob_->setOn(on);
    update();
}

void CreateSessionTemplateToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = on_ ? withOpacity(t.accent, 0.06) : (hovered() ? t.raised : QColor(Qt::transparent));
    KvPaint::box(p, r, 6, fill, on_ ? t.accent : t.lineStrong, 1);
    paintKvIcon(p, QRectF(14, 0, 22, height()), DesktopIcons::bookmark(), 20, on_ ? t.accent : t.inkMuted);
    TextStyle title = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700});
    title.color = t.ink;
    TextStyle sub = KvTheme::sansStyle({.fontSize = 12});
    sub.color = t.inkMuted;
    const double textW = width() - 48 - 64;
    KvText::draw(p, QRectF(48, 11, textW, 20), title, QStringLiteral("Use a template"),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    KvText::draw(p, QRectF(48, 31, textW, 18), sub, QStringLiteral("Start with pre-defined drills or periods."),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    // The switch.
    const QRectF track(width() - 56, (height() - 22) / 2.0, 40, 22);
    const double k = knob_->value();
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? t.accent : t.lineStrong);
    p.drawRoundedRect(track, 11, 11);
    p.setBrush(on_ ? t.onFill(t.accent) : t.surface);
    p.drawEllipse(QRectF(track.left() + 3 + k * 18, track.top() + 3, 16, 16));
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
}

CreateSessionTemplateCard::CreateSessionTemplateCard(const SessionTemplateModel& templ, bool chosen, CreateSessionLook look,
                                                     QWidget* parent, double radius)
    : KvButtonBase(parent), name_(look == CreateSessionLook::dialog ? templ.name.toUpper() : templ.name),
      training_(templ.activity.toLower() == QLatin1String("training")), chosen_(chosen), look_(look), radius_(radius) {
    const bool dialog = look_ == CreateSessionLook::dialog;
    if (dialog) {
        fill_ = new KvColorAnim(this, kDialogAnimMs);
        border_ = new KvColorAnim(this, kDialogAnimMs);
    }
    if (templ.expectedDurationMinutes)
        minutes_ = QString::number(*templ.expectedDurationMinutes) + (dialog ? QStringLiteral(" MIN") : QStringLiteral(" min"));
    setObjectName(dialog ? QStringLiteral("templateCard") : QStringLiteral("pageTemplateCard"));
    setAccessibleName(templ.name);
    trackHover(kDialogAnimMs);
    if (dialog) setFixedSize(170, 92);
    else setFixedSize(180, 104);
}

void CreateSessionTemplateCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (look_ == CreateSessionLook::dialog) paintDialogLook(p);
    else paintPageLook(p);
}

void CreateSessionTemplateCard::paintDialogLook(QPainter& p) {
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = chosen_ ? withOpacity(t.accent, 0.08) : (hovered() ? t.raised : t.background);
    const QColor border = chosen_ ? t.accent : (hovered() ? t.inkMuted : t.lineStrong);
    KvPaint::box(p, r, radius_, fill_->value(fill), border_->value(border), 1);
    paintKvIcon(p, QRectF(10, 8, 18, 18), training_ ? DesktopIcons::running() : DesktopIcons::flag(), 16, chosen_ ? t.accent : t.inkMuted);
    if (chosen_) paintKvIcon(p, QRectF(width() - 28, 8, 18, 18), DesktopIcons::checkCircle(), 16, t.accent);
    TextStyle s = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6});
    s.color = t.ink;
    KvText::draw(p, QRectF(10, 32, width() - 20, 34), s, name_, {.maxLines = 2, .ellipsis = true, .textScale = textScale()});
    if (!minutes_.isEmpty()) {
        TextStyle m = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0});
        m.color = t.inkMuted;
        KvText::draw(p, QRectF(10, height() - 22, width() - 20, 14), m, minutes_, {.textScale = textScale()});
    }
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, t.accent);
}

void CreateSessionTemplateCard::paintPageLook(QPainter& p) {
    const KvTokens& t = tokens();
    const double bw = chosen_ ? 2 : 1;
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    KvPaint::box(p, r, radius_, chosen_ ? t.accent : (hovered() ? t.raised2 : t.raised), chosen_ ? t.accent : t.line, bw);
    // On the accent fill the texts take its readable colour.
    const QColor onCard = chosen_ ? t.onFill(t.accent) : t.ink;
    paintKvIcon(p, QRectF(12, 10, 20, 20), training_ ? DesktopIcons::fitness() : DesktopIcons::running(), 18, chosen_ ? onCard : t.accent);
    if (chosen_) paintKvIcon(p, QRectF(width() - 32, 10, 20, 20), DesktopIcons::checkCircle(), 18, onCard);
    TextStyle n = createSessionSans(13, 600);
    n.color = onCard;
    KvText::draw(p, QRectF(12, 36, width() - 24, 38), n, name_, {.maxLines = 2, .ellipsis = true, .textScale = textScale()});
    if (!minutes_.isEmpty()) {
        TextStyle m = createSessionSans(11, 500);
        m.color = chosen_ ? onCard : t.readable(t.inkMuted, t.raised);
        KvText::draw(p, QRectF(12, height() - 26, width() - 24, 16), m, minutes_, {.textScale = textScale()});
    }
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, chosen_ ? onCard : t.accent);
}

void CreateSessionNoteBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().background, tokens().line, 1);
}

// ---- the page's look --------------------------------------------------------------------------

TextStyle createSessionSans(double size, int weight) { return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}); }

KvLabel* createSessionText(const QString& text, const TextStyle& style, KvColor color, KvColor on, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(on);
    return l;
}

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

void CreateSessionButton::setBusy(bool busy) {
    busy_ = busy;
    setActive(!busy);
    update();
}

QSize CreateSessionButton::sizeHint() const {
    const QSizeF s = KvText::measure(createSessionSans(13, 600), label_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width())) + 32 + (lead_ ? 22 : 0) + (trail_ ? 22 : 0), 36);
}

void CreateSessionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = t.ink;
    const bool enabled = isActive();
    if (kind_ == Kind::primary) {
        const QColor fill = enabled || busy_ ? t.accent : t.raised2;
        KvPaint::box(p, r, 6, hovered() && enabled ? withOpacity(fill, 0.9) : fill, fill, 1);
        ink = enabled || busy_ ? t.onFill(t.accent) : t.inkMuted;
    } else if (kind_ == Kind::secondary) {
        KvPaint::box(p, r, 6, hovered() && enabled ? t.raised : QColor(Qt::transparent), t.lineStrong, 1);
        ink = enabled ? t.ink : t.inkMuted;
    } else {
        if (hovered() && enabled) KvPaint::box(p, r, 6, t.raised, Qt::transparent, 0);
        ink = enabled ? t.ink : t.inkMuted;
    }
    if (busy_) {
        p.setPen(QPen(ink, 2));
        const double s = 16;
        p.drawArc(QRectF((width() - s) / 2, (height() - s) / 2, s, s), 90 * 16, -270 * 16);
        return;
    }
    const TextStyle style = createSessionSans(13, 600);
    const QSizeF ts = KvText::measure(style, label_, KvText::kUnbounded, {.textScale = textScale()});
    const double total = ts.width() + (lead_ ? 22 : 0) + (trail_ ? 22 : 0);
    double x = (width() - total) / 2;
    if (lead_) {
        paintKvIcon(p, QRectF(x, 0, 18, height()), *lead_, 16, ink);
        x += 22;
    }
    TextStyle s = style;
    s.color = ink;
    KvText::draw(p, QRectF(x, 0, ts.width() + 1, height()), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    x += ts.width() + 4;
    if (trail_) paintKvIcon(p, QRectF(x, 0, 18, height()), *trail_, 16, ink);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
}

CreateSessionSelector::CreateSessionSelector(const QString& name, KvIcon icon, QWidget* parent) : KvButtonBase(parent), icon_(icon) {
    setObjectName(name);
    trackHover(120);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateSessionSelector::setValue(const QString& text, bool placeholder, bool clearable) {
    text_ = text;
    placeholder_ = placeholder;
    clearable_ = clearable;
    setAccessibleName(text);
    update();
}

void CreateSessionSelector::mouseReleaseEvent(QMouseEvent* e) {
    if (clearable_ && clearRect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
        setDown(false);
        if (onClear) onClear();
        return;
    }
    KvButtonBase::mouseReleaseEvent(e);
}

void CreateSessionSelector::keyPressEvent(QKeyEvent* e) {
    if (clearable_ && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        if (onClear) onClear();
        return;
    }
    KvButtonBase::keyPressEvent(e);
}

void CreateSessionSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, hovered() ? t.raised2 : t.raised, t.line, 1);
    paintKvIcon(p, QRectF(12, 0, 20, height()), icon_, 18, t.accent);
    TextStyle s = createSessionSans(13, 500);
    s.color = placeholder_ ? t.inkMuted : t.ink;
    KvText::draw(p, QRectF(42, 0, width() - 84, height()), s, text_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    paintKvIcon(p, QRectF(width() - 32, 0, 20, height()), clearable_ ? DesktopIcons::close() : DesktopIcons::chevronDown(),
                clearable_ ? 14 : 18, t.inkMuted);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
}

CreateSessionStepItem::CreateSessionStepItem(int ordinal, const QString& title, const QString& subtitle, int state, bool tappable,
                                             double radius, QWidget* parent)
    : KvButtonBase(parent), ordinal_(ordinal), title_(title), subtitle_(subtitle), state_(state), tappable_(tappable), radius_(radius) {
    setObjectName(title);
    setAccessibleName(title);
    trackHover(120);
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setActive(tappable);
}

void CreateSessionStepItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (state_ == 0) KvPaint::box(p, r, radius_, withOpacity(t.accent, 0.5), Qt::transparent, 0);
    else if (hovered() && tappable_) KvPaint::box(p, r, radius_, t.raised, Qt::transparent, 0);
    const QRectF badge(10, (height() - 28) / 2.0, 28, 28);
    p.setPen(Qt::NoPen);
    const QColor fill = state_ < 0 ? t.green : state_ == 0 ? t.accent : t.raised;
    p.setBrush(fill);
    p.drawEllipse(badge);
    if (state_ < 0) {
        paintKvIcon(p, badge, DesktopIcons::check(), 16, t.onFill(t.green));
    } else {
        TextStyle b = createSessionSans(12, 700);
        b.color = state_ == 0 ? t.onFill(t.accent) : t.readable(t.inkMuted, t.raised);
        KvText::draw(p, badge, b, QString::number(ordinal_), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }
    const QColor base = state_ == 0 ? mixColor(t.surface, t.accent, 0.5) : t.surface;
    TextStyle title = createSessionSans(13, state_ == 0 ? 600 : 500);
    title.color = tappable_ ? t.readable(t.ink, base) : t.inkMuted;
    TextStyle sub = createSessionSans(11);
    sub.color = tappable_ ? t.readable(t.inkMuted, base) : withOpacity(t.inkMuted, 0.5);
    KvText::draw(p, QRectF(48, 9, width() - 56, 20), title, title_, {.ellipsis = true, .textScale = textScale()});
    KvText::draw(p, QRectF(48, 29, width() - 56, 18), sub, subtitle_, {.ellipsis = true, .textScale = textScale()});
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, t.accent);
}

CreateSessionTemplateRow::CreateSessionTemplateRow(bool on, double radius, QWidget* parent) : KvButtonBase(parent), on_(on), radius_(radius) {
    setObjectName(QStringLiteral("useTemplateRow"));
    setAccessibleName(QStringLiteral("Use a template"));
    trackHover(120);
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateSessionTemplateRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && switchRect().contains(e->position().toPoint())) {
        setDown(false);
        if (onSwitch) onSwitch(!on_);
        return;
    }
    KvButtonBase::mouseReleaseEvent(e);
}

void CreateSessionTemplateRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, hovered() ? t.raised2 : t.raised, t.line, 1);
    paintKvIcon(p, QRectF(14, 0, 22, height()), DesktopIcons::document(), 20, t.accent);
    TextStyle a = createSessionSans(14, 600);
    a.color = t.ink;
    TextStyle b = createSessionSans(12);
    b.color = t.inkMuted;
    KvText::draw(p, QRectF(48, 12, width() - 120, 20), a, QStringLiteral("Use a template"), {.ellipsis = true, .textScale = textScale()});
    KvText::draw(p, QRectF(48, 33, width() - 120, 18), b, QStringLiteral("Start with pre-defined drills or periods"),
                 {.ellipsis = true, .textScale = textScale()});
    const QRectF track(width() - 56, (height() - 24) / 2.0, 42, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? t.accent : t.lineStrong);
    p.drawRoundedRect(track, 12, 12);
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(QRectF(track.left() + (on_ ? 21 : 3), track.top() + 3, 18, 18));
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, t.accent);
}

void CreateSessionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, tokens().color(fill_), tokens().line, 1);
}

CreateSessionRule::CreateSessionRule(bool vertical, QWidget* parent) : KvWidget(parent) {
    if (vertical) setFixedWidth(1);
    else setFixedHeight(1);
}

void CreateSessionRule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().line);
}

void CreateSessionBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens().accent);
    p.drawEllipse(QRectF(rect()));
    TextStyle s = createSessionSans(11, 700);
    s.color = tokens().onFill(tokens().accent);
    KvText::draw(p, QRectF(rect()), s, QString::number(n_), {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

void CreateSessionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), withOpacity(tokens().accent, 0.3));
}

} // namespace kv
