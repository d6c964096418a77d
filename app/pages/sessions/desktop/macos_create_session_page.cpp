#include "app/pages/sessions/desktop/macos_create_session_page.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/feature_flags.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle cspSans(double size, int weight = 400) { return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}); }

KvLabel* cspText(const QString& text, const TextStyle& style, KvColor color, KvColor on, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(on);
    return l;
}

// "<label> *" with the mark in red.
QWidget* cspRequiredLabel(const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(cspText(text, cspSans(13, 600), KvColor::ink, KvColor::surface, w));
    h->addWidget(cspText(QStringLiteral(" *"), cspSans(13, 700), KvColor::red, KvColor::surface, w));
    h->addStretch(1);
    return w;
}

void cspReplace(QWidget* slot, QWidget*& current, QWidget* next) {
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) {
        slot->layout()->addWidget(next);
        if (slot->isVisible()) next->show();
    }
}

QWidget* cspSlot(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return w;
}

QString cspLongDate(const DateTime& d) { return formatDate(d, DatePattern::weekdayMonthDayYear); }

// A painted button: primary (accent), secondary (outlined) or plain text, with an optional icon
// before or after the label; a busy primary shows a small spinner instead of its label.
class CspButton : public KvButtonBase {
public:
    enum class Kind { primary, secondary, text };
    CspButton(const QString& label, Kind kind, QWidget* parent, std::optional<KvIcon> lead = {}, std::optional<KvIcon> trail = {})
        : KvButtonBase(parent), label_(label), kind_(kind), lead_(lead), trail_(trail) {
        setObjectName(label);
        setAccessibleName(label);
        trackHover(120);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setBusy(bool busy) {
        busy_ = busy;
        setActive(!busy);
        update();
    }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 32 + (lead_ ? 22 : 0) + (trail_ ? 22 : 0), 36);
    }

protected:
    TextStyle style() const { return cspSans(13, 600); }
    void paintEvent(QPaintEvent*) override {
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
        const QSizeF ts = KvText::measure(style(), label_, KvText::kUnbounded, {.textScale = textScale()});
        const double total = ts.width() + (lead_ ? 22 : 0) + (trail_ ? 22 : 0);
        double x = (width() - total) / 2;
        if (lead_) {
            paintKvIcon(p, QRectF(x, 0, 18, height()), *lead_, 16, ink);
            x += 22;
        }
        TextStyle s = style();
        s.color = ink;
        KvText::draw(p, QRectF(x, 0, ts.width() + 1, height()), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        x += ts.width() + 4;
        if (trail_) paintKvIcon(p, QRectF(x, 0, 18, height()), *trail_, 16, ink);
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }

private:
    QString label_;
    Kind kind_;
    std::optional<KvIcon> lead_, trail_;
    bool busy_ = false;
};

// One segment of the activity control, or one sport chip.
class CspChoice : public KvButtonBase {
public:
    CspChoice(const QString& label, bool chip, QWidget* parent) : KvButtonBase(parent), label_(label), chip_(chip) {
        setObjectName(label);
        setAccessibleName(label);
        trackHover(120);
        setSizePolicy(chip ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool on) {
        selected_ = on;
        update();
    }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(cspSans(13, 600), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 32, chip_ ? 34 : 38);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = selected_ ? t.accent : (hovered() ? t.raised2 : t.raised);
        KvPaint::box(p, r, chip_ ? 17 : 6, fill, selected_ ? t.accent : t.line, 1);
        TextStyle s = cspSans(13, selected_ ? 600 : 500);
        s.color = selected_ ? t.onFill(t.accent) : t.ink;
        KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), chip_ ? 17 : 6, t.accent);
    }

private:
    QString label_;
    bool chip_;
    bool selected_ = false;
};

// The date or time box: a leading icon, the value (or its placeholder) and a trailing icon; a
// press on the trailing close icon reports clearPressed instead of a tap.
class CspSelector : public KvButtonBase {
public:
    CspSelector(const QString& name, KvIcon icon, QWidget* parent) : KvButtonBase(parent), icon_(icon) {
        setObjectName(name);
        trackHover(120);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(const QString& text, bool placeholder, bool clearable) {
        text_ = text;
        placeholder_ = placeholder;
        clearable_ = clearable;
        setAccessibleName(text);
        update();
    }
    QString text() const { return text_; }
    QRect clearRect() const { return QRect(width() - 40, 0, 40, height()); }
    std::function<void()> onClear;
    QSize sizeHint() const override { return QSize(300, 44); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (clearable_ && clearRect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
            setDown(false);
            if (onClear) onClear();
            return;
        }
        KvButtonBase::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (clearable_ && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
            if (onClear) onClear();
            return;
        }
        KvButtonBase::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, hovered() ? t.raised2 : t.raised, t.line, 1);
        paintKvIcon(p, QRectF(12, 0, 20, height()), icon_, 18, t.accent);
        TextStyle s = cspSans(13, 500);
        s.color = placeholder_ ? t.inkMuted : t.ink;
        KvText::draw(p, QRectF(42, 0, width() - 84, height()), s, text_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        paintKvIcon(p, QRectF(width() - 32, 0, 20, height()), clearable_ ? DesktopIcons::close() : DesktopIcons::chevronDown(),
                    clearable_ ? 14 : 18, t.inkMuted);
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }

private:
    KvIcon icon_;
    QString text_;
    bool placeholder_ = true;
    bool clearable_ = false;
};

// A sidebar item: its badge (done, current or later), title and subtitle.
class CspStepItem : public KvButtonBase {
public:
    CspStepItem(int ordinal, const QString& title, const QString& subtitle, int state, bool tappable, double radius, QWidget* parent)
        : KvButtonBase(parent), ordinal_(ordinal), title_(title), subtitle_(subtitle), state_(state), tappable_(tappable), radius_(radius) {
        setObjectName(title);
        setAccessibleName(title);
        trackHover(120);
        setFixedHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setActive(tappable);
    }
    bool isTappable() const { return tappable_; }
    QSize sizeHint() const override { return QSize(200, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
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
            TextStyle b = cspSans(12, 700);
            b.color = state_ == 0 ? t.onFill(t.accent) : t.readable(t.inkMuted, t.raised);
            KvText::draw(p, badge, b, QString::number(ordinal_), {.alignment = Qt::AlignCenter, .textScale = textScale()});
        }
        const QColor base = state_ == 0 ? mixColor(t.surface, t.accent, 0.5) : t.surface;
        TextStyle title = cspSans(13, state_ == 0 ? 600 : 500);
        title.color = tappable_ ? t.readable(t.ink, base) : t.inkMuted;
        TextStyle sub = cspSans(11);
        sub.color = tappable_ ? t.readable(t.inkMuted, base) : withOpacity(t.inkMuted, 0.5);
        KvText::draw(p, QRectF(48, 9, width() - 56, 20), title, title_, {.ellipsis = true, .textScale = textScale()});
        KvText::draw(p, QRectF(48, 29, width() - 56, 18), sub, subtitle_, {.ellipsis = true, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, t.accent);
    }

private:
    int ordinal_;
    QString title_, subtitle_;
    int state_; // -1 done, 0 current, 1 later
    bool tappable_;
    double radius_;
};

// The template row: icon, title, caption and the switch (whose area is a control of its own).
class CspTemplateRow : public KvButtonBase {
public:
    explicit CspTemplateRow(bool on, double radius, QWidget* parent) : KvButtonBase(parent), on_(on), radius_(radius) {
        setObjectName(QStringLiteral("useTemplateRow"));
        setAccessibleName(QStringLiteral("Use a template"));
        trackHover(120);
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QRect switchRect() const { return QRect(width() - 64, 0, 64, height()); }
    std::function<void(bool)> onSwitch;
    QSize sizeHint() const override { return QSize(400, 64); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && switchRect().contains(e->position().toPoint())) {
            setDown(false);
            if (onSwitch) onSwitch(!on_);
            return;
        }
        KvButtonBase::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, hovered() ? t.raised2 : t.raised, t.line, 1);
        paintKvIcon(p, QRectF(14, 0, 22, height()), DesktopIcons::document(), 20, t.accent);
        TextStyle a = cspSans(14, 600);
        a.color = t.ink;
        TextStyle b = cspSans(12);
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

private:
    bool on_;
    double radius_;
};

// A template card: accent fill when chosen.
class CspTemplateCard : public KvButtonBase {
public:
    CspTemplateCard(const SessionTemplateModel& templ, bool chosen, double radius, QWidget* parent)
        : KvButtonBase(parent), name_(templ.name), training_(templ.activity.toLower() == QLatin1String("training")),
          chosen_(chosen), radius_(radius) {
        if (templ.expectedDurationMinutes) minutes_ = QString::number(*templ.expectedDurationMinutes) + QStringLiteral(" min");
        setObjectName(QStringLiteral("pageTemplateCard"));
        setAccessibleName(templ.name);
        trackHover(120);
        setFixedSize(180, 104);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const double bw = chosen_ ? 2 : 1;
        const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        KvPaint::box(p, r, radius_, chosen_ ? t.accent : (hovered() ? t.raised2 : t.raised), chosen_ ? t.accent : t.line, bw);
        // On the accent fill the texts take its readable colour.
        const QColor onCard = chosen_ ? t.onFill(t.accent) : t.ink;
        paintKvIcon(p, QRectF(12, 10, 20, 20), training_ ? DesktopIcons::fitness() : DesktopIcons::running(), 18,
                    chosen_ ? onCard : t.accent);
        if (chosen_) paintKvIcon(p, QRectF(width() - 32, 10, 20, 20), DesktopIcons::checkCircle(), 18, onCard);
        TextStyle n = cspSans(13, 600);
        n.color = onCard;
        KvText::draw(p, QRectF(12, 36, width() - 24, 38), n, name_, {.maxLines = 2, .ellipsis = true, .textScale = textScale()});
        if (!minutes_.isEmpty()) {
            TextStyle m = cspSans(11, 500);
            m.color = chosen_ ? onCard : t.readable(t.inkMuted, t.raised);
            KvText::draw(p, QRectF(12, height() - 26, width() - 24, 16), m, minutes_, {.textScale = textScale()});
        }
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), radius_, chosen_ ? onCard : t.accent);
    }

private:
    QString name_, minutes_;
    bool training_, chosen_;
    double radius_;
};

// A filled panel (raised, line border).
class CspPanel : public KvWidget {
public:
    CspPanel(KvColor fill, double radius, QWidget* parent) : KvWidget(parent), fill_(fill), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, tokens().color(fill_), tokens().line, 1);
    }

private:
    KvColor fill_;
    double radius_;
};

// A thin vertical or horizontal rule in the border colour.
class CspRule : public KvWidget {
public:
    CspRule(bool vertical, QWidget* parent) : KvWidget(parent) {
        if (vertical) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};


// A drill number on an accent badge.
class CspBadge : public KvWidget {
public:
    CspBadge(int n, QWidget* parent) : KvWidget(parent), n_(n) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().accent);
        p.drawEllipse(QRectF(rect()));
        TextStyle s = cspSans(11, 700);
        s.color = tokens().onFill(tokens().accent);
        KvText::draw(p, QRectF(rect()), s, QString::number(n_), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    int n_;
};

// The strip under the preview: accent at 30 %.
class CspStrip : public KvWidget {
public:
    explicit CspStrip(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(tokens().accent, 0.3));
    }
};

void cspLog(const QString& line) { qCDebug(kvApp).noquote() << line; }

QCoro::Task<void> cspCreate(QPointer<MacOSCreateSessionPage> page) {
    if (page) co_await page->createSession();
}

} // namespace

DateTime combineDateAndTime(const DateTime& date, QTime time) {
    const DateTime l = date.toLocal();
    return DateTime::local(l.year(), l.month(), l.day(), time.hour(), time.minute());
}

const QStringList& MacOSCreateSessionPage::sportChoices() {
    static const QStringList s = {QStringLiteral("Rugby"), QStringLiteral("Soccer"), QStringLiteral("Hockey"),
                                  QStringLiteral("Netball"), QStringLiteral("Cricket")};
    return s;
}

MacOSCreateSessionPage::MacOSCreateSessionPage(ProviderContainer& container, KvNavigator& navigation,
                                               std::optional<QString> teamId, std::optional<QString> sport, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), teamId_(std::move(teamId)),
      sportArgument_(std::move(sport)) {
    setObjectName(QStringLiteral("MacOSCreateSessionPage"));
    if (teamId_ && teamId_->isEmpty()) teamId_.reset();
    sport_ = sportArgument_.value_or(QString());
    macOS_ = container_.read(useMacOSStylingProvider);
    const int pad = spacing();

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Sidebar.
    sidebar_ = new QWidget(this);
    sidebar_->setFixedWidth(220);
    sidebarColumn_ = new QVBoxLayout(sidebar_);
    sidebarColumn_->setContentsMargins(12, pad, 12, pad);
    sidebarColumn_->setSpacing(6);
    sidebarColumn_->addWidget(cspText(QStringLiteral("New Session"), cspSans(18, 700), KvColor::ink, KvColor::surface, sidebar_));
    stepLabel_ = cspText(QString(), cspSans(12), KvColor::inkMuted, KvColor::surface, sidebar_);
    stepLabel_->setObjectName(QStringLiteral("stepText"));
    sidebarColumn_->addWidget(stepLabel_);
    sidebarColumn_->addSpacing(12);
    root->addWidget(sidebar_);
    root->addWidget(new CspRule(true, this));

    // Centre: toolbar and steps.
    auto* centre = new QWidget(this);
    auto* cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto* toolbar = new QWidget(centre);
    toolbar->setFixedHeight(macOS_ ? 52 : 48);
    auto* th = new QHBoxLayout(toolbar);
    th->setContentsMargins(pad, 0, pad, 0);
    cancel_ = new CspButton(QStringLiteral("Cancel"), CspButton::Kind::text, toolbar, DesktopIcons::close());
    connect(cancel_, &KvButtonBase::tapped, this, [this] { cancel(); });
    th->addWidget(cancel_);
    th->addStretch(1);
    th->addWidget(cspText(QStringLiteral("Create Session"), cspSans(15, 700), KvColor::ink, KvColor::surface, toolbar));
    th->addStretch(1);
    create_ = new CspButton(QStringLiteral("Create"), CspButton::Kind::primary, toolbar);
    QPointer<MacOSCreateSessionPage> self(this);
    connect(create_, &KvButtonBase::tapped, this, [self] { spawn(cspCreate(self), "MacOSCreateSessionPage.create"); });
    th->addWidget(create_);
    cv->addWidget(toolbar);
    cv->addWidget(new CspRule(false, centre));

    steps_ = new QStackedWidget(centre);
    auto wrap = [this, pad](QWidget* content) {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(pad, pad, pad, pad);
        v->setSpacing(0);
        v->addWidget(content);
        // Back and Continue end the column of the step shown.
        QWidget* navSlot = cspSlot(column);
        navSlot->layout()->setContentsMargins(0, 2 * pad, 0, 0);
        navSlots_ << navSlot;
        v->addWidget(navSlot);
        v->addStretch(1);
        auto* area = new KvScrollArea(new KvPageWidth(column, 600), Qt::Vertical);
        steps_->addWidget(area);
    };
    wrap(buildBasicInfo());
    auto* templateStep = new QWidget;
    auto* tv = new QVBoxLayout(templateStep);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(6);
    tv->addWidget(cspText(QStringLiteral("Session Template"), cspSans(20, 700), KvColor::ink, KvColor::surface, templateStep));
    tv->addWidget(cspText(QStringLiteral("Optionally start with a pre-defined session structure"), cspSans(13), KvColor::inkMuted,
                          KvColor::surface, templateStep));
    tv->addSpacing(pad);
    templateSlot_ = cspSlot(templateStep);
    tv->addWidget(templateSlot_);
    wrap(templateStep);
    auto* reviewStep = new QWidget;
    auto* rv = new QVBoxLayout(reviewStep);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    rv->addWidget(cspText(QStringLiteral("Review & Create"), cspSans(20, 700), KvColor::ink, KvColor::surface, reviewStep));
    rv->addWidget(cspText(QStringLiteral("Review your session details before creating"), cspSans(13), KvColor::inkMuted,
                          KvColor::surface, reviewStep));
    rv->addSpacing(pad);
    reviewSlot_ = cspSlot(reviewStep);
    rv->addWidget(reviewSlot_);
    wrap(reviewStep);
    cv->addWidget(steps_, 1);

    // Back and Continue.
    navBar_ = new QWidget(centre);
    auto* nav = new QHBoxLayout(navBar_);
    nav->setContentsMargins(0, 0, 0, 0);
    back_ = new CspButton(QStringLiteral("Back"), CspButton::Kind::secondary, navBar_, DesktopIcons::chevronLeft());
    connect(back_, &KvButtonBase::tapped, this, [this] {
        if (step_ == 2 && !templatesEnabled()) goToStep(0);
        else goToStep(step_ - 1);
    });
    nav->addWidget(back_);
    backSpacer_ = new QWidget(navBar_);
    backSpacer_->setFixedSize(1, 36);
    nav->addWidget(backSpacer_);
    nav->addStretch(1);
    continue_ = new CspButton(QStringLiteral("Continue"), CspButton::Kind::primary, navBar_, std::nullopt, DesktopIcons::chevronRight());
    connect(continue_, &KvButtonBase::tapped, this, [this] {
        if (step_ == 0 && !templatesEnabled()) goToStep(2);
        else goToStep(step_ + 1);
    });
    nav->addWidget(continue_);
    root->addWidget(centre, 1);

    // Preview.
    previewSlot_ = cspSlot(this);
    previewSlot_->setFixedWidth(301);
    root->addWidget(previewSlot_);

    watches_.push_back(container_.listen(createSessionStateProvider, [](const SessionModel&) {}));
    watches_.push_back(container_.listen(templatesEnabledProvider, [this](const bool&) { refresh(); }));
    qApp->installEventFilter(this);
    refresh();
    QTimer::singleShot(0, this, [this] { runStartUp(); });
}

MacOSCreateSessionPage::~MacOSCreateSessionPage() {
    qApp->removeEventFilter(this);
    templatesWatch_.close();
    for (auto& w : watches_) w.close();
}

int MacOSCreateSessionPage::spacing() const { return macOS_ ? 20 : 24; }

bool MacOSCreateSessionPage::templatesEnabled() const { return container_.read(templatesEnabledProvider); }

QWidget* MacOSCreateSessionPage::buildBasicInfo() {
    const int pad = spacing();
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(cspText(QStringLiteral("Basic Information"), cspSans(20, 700), KvColor::ink, KvColor::surface, w));
    v->addWidget(cspText(QStringLiteral("Enter the essential details for your session"), cspSans(13), KvColor::inkMuted,
                         KvColor::surface, w));
    v->addSpacing(pad - 8);

    // Name.
    v->addWidget(cspRequiredLabel(QStringLiteral("Session Name"), w));
    auto* box = new KvInputBox(w);
    box->setFill(KvColor::raised);
    box->setFixedHeight(42);
    auto* bh = new QHBoxLayout(box);
    bh->setContentsMargins(12, 0, 12, 0);
    nameEdit_ = new QLineEdit(box);
    nameEdit_->setObjectName(QStringLiteral("sessionName"));
    nameEdit_->setPlaceholderText(QStringLiteral("e.g., Morning Training"));
    nameEdit_->setFont(fontFor(cspSans(14)));
    KvFieldStyle::styleEditor(nameEdit_, tokens(), tokens().ink, tokens().raised);
    nameEdit_->installEventFilter(this);
    bh->addWidget(nameEdit_);
    nameBox_ = box;
    connect(nameEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        container_.notifier(createSessionStateProvider).setName(text);
        refresh();
    });
    v->addWidget(box);
    nameRequired_ = cspText(QStringLiteral("Required"), cspSans(11, 500), KvColor::red, KvColor::surface, w);
    nameRequired_->setObjectName(QStringLiteral("nameRequired"));
    v->addWidget(nameRequired_);
    v->addSpacing(pad - 8);

    // Activity.
    v->addWidget(cspRequiredLabel(QStringLiteral("Activity Type"), w));
    auto* seg = new QHBoxLayout;
    seg->setSpacing(8);
    for (const auto& [label, value] : {std::pair{QStringLiteral("Training"), QStringLiteral("training")},
                                       std::pair{QStringLiteral("Match"), QStringLiteral("match")}}) {
        auto* b = new CspChoice(label, false, w);
        b->setProperty("activity", value);
        const QString chosen = value;
        connect(b, &KvButtonBase::tapped, this, [this, chosen] { setActivity(chosen); });
        seg->addWidget(b, 1);
        segments_ << b;
    }
    v->addLayout(seg);

    // Team and sport.
    if (!teamId_) {
        v->addSpacing(pad - 8);
        teamPicker_ = new CreateSessionTeamPicker(container_, pickedTeamId_,
                                                  [this](const std::optional<TeamModel>& team) { pickTeam(team); }, w);
        v->addWidget(teamPicker_);
    }
    sportSlot_ = cspSlot(w);
    v->addWidget(sportSlot_);

    // Date and time.
    v->addSpacing(pad - 8);
    v->addWidget(cspRequiredLabel(QStringLiteral("Session Date"), w));
    auto* date = new CspSelector(QStringLiteral("sessionDate"), DesktopIcons::calendar(), w);
    connect(date, &KvButtonBase::tapped, this, [this] { spawn(pickDate(), "MacOSCreateSessionPage.pickDate"); });
    dateSelector_ = date;
    v->addWidget(date);
    v->addSpacing(pad - 8);
    auto* timeLabel = new QWidget(w);
    auto* tl = new QHBoxLayout(timeLabel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    tl->addWidget(cspText(QStringLiteral("Session Time"), cspSans(13, 600), KvColor::ink, KvColor::surface, timeLabel));
    tl->addWidget(cspText(QStringLiteral("(optional)"), cspSans(12), KvColor::inkMuted, KvColor::surface, timeLabel));
    tl->addStretch(1);
    v->addWidget(timeLabel);
    auto* time = new CspSelector(QStringLiteral("sessionTime"), DesktopIcons::clock(), w);
    connect(time, &KvButtonBase::tapped, this, [this] { spawn(pickTime(), "MacOSCreateSessionPage.pickTime"); });
    time->onClear = [this] { setTime(std::nullopt); };
    timeSelector_ = time;
    v->addWidget(time);
    return w;
}

// ---- state ------------------------------------------------------------------------------------

bool MacOSCreateSessionPage::firstStepComplete() const {
    return !nameEdit_->text().isEmpty() && activity_.has_value() && !sport_.isEmpty() && date_.has_value();
}

QString MacOSCreateSessionPage::stepText() const {
    const int ordinal = step_ == 2 && !templatesEnabled() ? 2 : step_ + 1;
    return QStringLiteral("Step ") + QString::number(ordinal) + QStringLiteral(" of ") + QString::number(stepCount());
}

void MacOSCreateSessionPage::goToStep(int step) {
    if (step < 0 || step > 2) return;
    if (step == 1 && !templatesEnabled()) return;
    step_ = step;
    refresh();
}

KvButtonBase* MacOSCreateSessionPage::stepItem(int step) const {
    for (KvButtonBase* b : stepItems_)
        if (b->property("step").toInt() == step) return b;
    return nullptr;
}

void MacOSCreateSessionPage::setActivity(const QString& activity) {
    activity_ = activity;
    container_.notifier(createSessionStateProvider).setActivity(activity);
    refresh();
}

void MacOSCreateSessionPage::setSport(const QString& sport) {
    sport_ = sport.toLower();
    container_.notifier(createSessionStateProvider).setSport(sport_);
    refresh();
}

void MacOSCreateSessionPage::pickTeam(const std::optional<TeamModel>& team) {
    pickedTeamId_ = team ? team->id : std::nullopt;
    if (teamPicker_) teamPicker_->setSelectedTeamId(pickedTeamId_);
    if (team && team->sport && !team->sport->isEmpty()) {
        setSport(*team->sport);
        return;
    }
    refresh();
}

void MacOSCreateSessionPage::setDate(DateTime date) {
    date_ = date;
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    state.setDate(date);
    if (time_) state.setStart(combineDateAndTime(date, *time_));
    refresh();
}

void MacOSCreateSessionPage::setTime(std::optional<QTime> time) {
    time_ = time;
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    if (!time) {
        // Cleared: no start time.
        SessionModel s = container_.read(createSessionStateProvider);
        s.start_time.reset();
        state.setState(std::move(s));
    } else if (date_) {
        state.setStart(combineDateAndTime(*date_, *time));
    }
    refresh();
}

void MacOSCreateSessionPage::setTemplateSwitch(bool on) {
    useTemplate_ = on;
    if (!on) chosen_.reset();
    refresh();
}

void MacOSCreateSessionPage::flipUseTemplate() {
    useTemplate_ = !useTemplate_;
    refresh();
}

void MacOSCreateSessionPage::tapTemplate(const SessionTemplateModel& templ) {
    if (chosen_ && chosen_->id == templ.id) chosen_.reset();
    else chosen_ = templ;
    refresh();
}

bool MacOSCreateSessionPage::showsSportChips() const { return !teamId_ && !pickedTeamId_; }

QString MacOSCreateSessionPage::dateText() const { return date_ ? cspLongDate(*date_) : QStringLiteral("Select date"); }

QString MacOSCreateSessionPage::timeText() const {
    return time_ ? QLocale().toString(*time_, QLocale::ShortFormat) : QStringLiteral("Select time");
}

bool MacOSCreateSessionPage::showsPreview() const { return chosen_.has_value(); }

void MacOSCreateSessionPage::runStartUp() {
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    if (sportArgument_ && !sportArgument_->isEmpty()) {
        state.setSport(*sportArgument_);
        sport_ = sportArgument_->toLower();
    }
    if (teamId_) {
        date_ = DateTime::nowFromSystem();
        state.setDate(*date_);
    }
    refresh();
}

// ---- building ---------------------------------------------------------------------------------

void MacOSCreateSessionPage::refresh() {
    rebuildSidebar();
    const bool nameEmpty = nameEdit_->text().isEmpty();
    static_cast<KvInputBox*>(nameBox_)->setError(nameEmpty);
    nameRequired_->setVisible(nameEmpty);
    for (KvButtonBase* b : std::as_const(segments_))
        static_cast<CspChoice*>(b)->setSelected(activity_ && b->property("activity").toString() == *activity_);
    rebuildSport();
    static_cast<CspSelector*>(dateSelector_)->setValue(dateText(), !date_, false);
    static_cast<CspSelector*>(timeSelector_)->setValue(timeText(), !time_, time_.has_value());
    if (step_ == 1 && !templatesEnabled()) step_ = 0;
    steps_->setCurrentIndex(step_);
    rebuildTemplateStep();
    rebuildReview();
    rebuildPreview();
    refreshNav();
}

void MacOSCreateSessionPage::refreshNav() {
    QWidget* slot = navSlots_.value(step_);
    if (slot && navBar_->parentWidget() != slot) {
        slot->layout()->addWidget(navBar_);
        navBar_->show();
    }
    back_->setVisible(step_ > 0);
    backSpacer_->setVisible(step_ == 0);
    continue_->setVisible(step_ < 2);
    continue_->setActive(step_ != 0 || firstStepComplete());
}

void MacOSCreateSessionPage::rebuildSidebar() {
    stepLabel_->setText(stepText());
    for (KvButtonBase* b : std::as_const(stepItems_)) {
        b->hide();
        b->deleteLater();
    }
    stepItems_.clear();
    struct Item {
        int step;
        const char* title;
        const char* subtitle;
    };
    const bool withTemplates = templatesEnabled();
    int index = 0;
    for (const Item& item : {Item{0, "Basic Info", "Name, activity, sport, date"}, Item{1, "Template", "Optional session template"},
                             Item{2, "Review", "Preview and create"}}) {
        if (item.step == 1 && !withTemplates) continue;
        const int shownIndex = index++;
        const int currentIndex = step_ == 2 && !withTemplates ? 1 : step_;
        const int state = shownIndex < currentIndex ? -1 : shownIndex == currentIndex ? 0 : 1;
        const bool tappable = item.step == 0 || firstStepComplete();
        auto* b = new CspStepItem(shownIndex + 1, QString::fromLatin1(item.title), QString::fromLatin1(item.subtitle), state, tappable,
                                  macOS_ ? 8 : 4, sidebar_);
        b->setProperty("step", item.step);
        const int target = item.step;
        connect(b, &KvButtonBase::tapped, this, [this, target, tappable] {
            if (tappable) goToStep(target);
        });
        sidebarColumn_->insertWidget(3 + shownIndex, b);
        stepItems_ << b;
    }
    if (sidebarColumn_->count() == 3 + index) sidebarColumn_->addStretch(1);
}

void MacOSCreateSessionPage::rebuildSport() {
    if (!showsSportChips()) {
        cspReplace(sportSlot_, sportContent_, nullptr);
        sportSlot_->hide();
        return;
    }
    sportSlot_->show();
    auto* w = new QWidget(sportSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, spacing() - 8, 0, 0);
    v->setSpacing(8);
    v->addWidget(cspRequiredLabel(QStringLiteral("Sport"), w));
    auto* chips = new QWidget(w);
    chips->setObjectName(QStringLiteral("sportSelector"));
    auto* flow = new KvFlowLayout(chips, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& label : sportChoices()) {
        auto* chip = new CspChoice(label, true, chips);
        chip->setSelected(label.compare(sport_, Qt::CaseInsensitive) == 0);
        connect(chip, &KvButtonBase::tapped, this, [this, label] { setSport(label); });
        flow->addWidget(chip);
    }
    v->addWidget(chips);
    cspReplace(sportSlot_, sportContent_, w);
}

void MacOSCreateSessionPage::rebuildTemplateStep() {
    if (step_ != 1) {
        templatesWatch_.close();
        listSlot_ = nullptr;
        listContent_ = nullptr;
        listState_.clear();
        cspReplace(templateSlot_, templateContent_, nullptr);
        return;
    }
    auto* w = new QWidget(templateSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing() - 8);
    auto* row = new CspTemplateRow(useTemplate_, macOS_ ? 8 : 4, w);
    row->onSwitch = [this](bool on) { setTemplateSwitch(on); };
    connect(row, &KvButtonBase::tapped, this, [this] { flipUseTemplate(); });
    v->addWidget(row);
    listSlot_ = nullptr;
    listContent_ = nullptr;
    if (useTemplate_) {
        listSlot_ = cspSlot(w);
        v->addWidget(listSlot_);
        if (!templatesWatch_.isOpen())
            templatesWatch_ = container_.listen(templateProvider, [this](const TemplateListState&) { rebuildTemplateList(); });
    } else {
        templatesWatch_.close();
        listState_.clear();
    }
    cspReplace(templateSlot_, templateContent_, w);
    rebuildTemplateList();
}

QStringList MacOSCreateSessionPage::templateCardNames() const {
    QStringList out;
    if (!listContent_) return out;
    for (auto* c : listContent_->findChildren<KvButtonBase*>(QStringLiteral("pageTemplateCard"))) out << c->accessibleName();
    return out;
}

void MacOSCreateSessionPage::rebuildTemplateList() {
    if (!listSlot_) return;
    const TemplateListState state = container_.read(templateProvider);
    auto* w = new QWidget(listSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (state.hasError()) {
        listState_ = QStringLiteral("error");
        v->addWidget(cspText(QStringLiteral("Error loading templates"), cspSans(13, 500), KvColor::red, KvColor::surface, w));
    } else if (!state.valueOrNull()) {
        listState_ = QStringLiteral("loading");
        v->addWidget(new KvSpinner(22, 2.5, w), 0, Qt::AlignHCenter);
    } else {
        std::vector<SessionTemplateModel> kept;
        for (const SessionTemplateModel& t : *state.valueOrNull()) {
            if (activity_ && t.activity.compare(*activity_, Qt::CaseInsensitive) != 0) continue;
            if (!sport_.isEmpty() && t.sport.compare(sport_, Qt::CaseInsensitive) != 0) continue;
            kept.push_back(t);
        }
        if (kept.empty()) {
            listState_ = QStringLiteral("empty");
            auto* panel = new CspPanel(KvColor::raised, macOS_ ? 8 : 4, w);
            auto* pv = new QVBoxLayout(panel);
            pv->setContentsMargins(20, 24, 20, 24);
            pv->setSpacing(8);
            pv->addWidget(new KvIconView(DesktopIcons::search(), 48, KvColor::inkMuted, panel), 0, Qt::AlignHCenter);
            auto* a = cspText(QStringLiteral("No templates found"), cspSans(14, 600), KvColor::ink, KvColor::raised, panel);
            a->setAlignment(Qt::AlignCenter);
            pv->addWidget(a);
            auto* b = cspText(QStringLiteral("No templates match your activity and sport"), cspSans(12), KvColor::inkMuted,
                              KvColor::raised, panel);
            b->setAlignment(Qt::AlignCenter);
            pv->addWidget(b);
            v->addWidget(panel);
        } else {
            listState_ = QStringLiteral("cards");
            auto* cards = new QWidget(w);
            auto* flow = new KvFlowLayout(cards, 12, 12);
            flow->setStartAligned(true);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const SessionTemplateModel& t : kept) {
                auto* card = new CspTemplateCard(t, chosen_ && chosen_->id == t.id, macOS_ ? 8 : 4, cards);
                connect(card, &KvButtonBase::tapped, this, [this, t] { tapTemplate(t); });
                flow->addWidget(card);
            }
            v->addWidget(cards);
        }
    }
    cspReplace(listSlot_, listContent_, w);
}

void MacOSCreateSessionPage::rebuildReview() {
    reviewRows_.clear();
    const QString notSet = QStringLiteral("Not set");
    reviewRows_ << qMakePair(QStringLiteral("Name"), nameEdit_->text().isEmpty() ? notSet : nameEdit_->text());
    reviewRows_ << qMakePair(QStringLiteral("Activity"), activity_.value_or(notSet));
    reviewRows_ << qMakePair(QStringLiteral("Sport"), sport_.isEmpty() ? notSet : sport_);
    reviewRows_ << qMakePair(QStringLiteral("Date"), date_ ? cspLongDate(*date_) : notSet);
    const int plain = int(reviewRows_.size());
    if (chosen_) {
        reviewRows_ << qMakePair(QStringLiteral("Template"), chosen_->name);
        if (chosen_->templateDrills && !chosen_->templateDrills->empty())
            reviewRows_ << qMakePair(QStringLiteral("Drills"), QString::number(chosen_->templateDrills->size()) + QStringLiteral(" drills"));
    }
    if (step_ != 2) {
        cspReplace(reviewSlot_, reviewContent_, nullptr);
        return;
    }
    auto* panel = new CspPanel(KvColor::raised, macOS_ ? 8 : 4, reviewSlot_);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    for (int i = 0; i < reviewRows_.size(); ++i) {
        if (i == plain) v->addWidget(new CspRule(false, panel));
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        auto* label = cspText(reviewRows_[i].first, cspSans(13), KvColor::inkMuted, KvColor::raised, panel);
        label->setFixedWidth(100);
        h->addWidget(label);
        auto* value = cspText(reviewRows_[i].second, cspSans(13, 600), KvColor::ink, KvColor::raised, panel);
        value->setEllipsis(true);
        h->addWidget(value, 1);
        v->addLayout(h);
    }
    cspReplace(reviewSlot_, reviewContent_, panel);
}

void MacOSCreateSessionPage::rebuildPreview() {
    if (!chosen_) {
        cspReplace(previewSlot_, previewContent_, nullptr);
        previewSlot_->hide();
        return;
    }
    previewSlot_->show();
    auto* w = new QWidget(previewSlot_);
    w->setObjectName(QStringLiteral("templatePreview"));
    auto* outer = new QHBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new CspRule(true, w));
    auto* col = new QWidget(w);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QWidget(col);
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(16, spacing(), 16, 12);
    tv->setSpacing(6);
    tv->addWidget(cspText(QStringLiteral("Template Preview"), cspSans(12, 600), KvColor::inkMuted, KvColor::surface, top));
    auto* name = KvLabel::wrapping(chosen_->name, cspSans(15, 600), KvColor::ink, top);
    name->setReadableOn(KvColor::surface);
    tv->addWidget(name);
    if (chosen_->description && !chosen_->description->isEmpty()) {
        auto* d = KvLabel::wrapping(*chosen_->description, cspSans(12), KvColor::inkMuted, top);
        d->setReadableOn(KvColor::surface);
        tv->addWidget(d);
    }
    v->addWidget(top);
    v->addWidget(new CspRule(false, col));
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(16, 12, 16, 12);
    lv->setSpacing(8);
    if (chosen_->templateDrills && !chosen_->templateDrills->empty()) {
        lv->addWidget(cspText(QStringLiteral("Drills (") + QString::number(chosen_->templateDrills->size()) + QStringLiteral(")"),
                              cspSans(12, 600), KvColor::inkMuted, KvColor::surface, list));
        int n = 0;
        for (const TemplateDrillModel& d : *chosen_->templateDrills) {
            auto* h = new QHBoxLayout;
            h->setSpacing(8);
            h->addWidget(new CspBadge(++n, list));
            auto* dn = cspText(d.name, cspSans(13, 500), KvColor::ink, KvColor::surface, list);
            dn->setEllipsis(true);
            h->addWidget(dn, 1);
            h->addWidget(cspText(QString::number(d.plannedDurationMinutes) + QStringLiteral(" min"), cspSans(12), KvColor::inkMuted,
                                 KvColor::surface, list));
            lv->addLayout(h);
        }
    }
    lv->addStretch(1);
    v->addWidget(new KvScrollArea(list, Qt::Vertical, col), 1);
    auto* strip = new CspStrip(col);
    auto* sh = new QHBoxLayout(strip);
    sh->setContentsMargins(16, 10, 16, 10);
    sh->setSpacing(8);
    sh->addWidget(new KvIconView(DesktopIcons::clock(), 16, KvColor::ink, strip));
    auto* total = new KvLabel(QStringLiteral("Total: ") + QString::number(chosen_->expectedDurationMinutes.value_or(0)) +
                                  QStringLiteral(" min"),
                              cspSans(13, 600), KvColor::ink, strip);
    total->setObjectName(QStringLiteral("templateTotal"));
    sh->addWidget(total, 1);
    v->addWidget(strip);
    outer->addWidget(col, 1);
    cspReplace(previewSlot_, previewContent_, w);
}

// ---- actions ----------------------------------------------------------------------------------

QCoro::Task<void> MacOSCreateSessionPage::pickDate() {
    QPointer<MacOSCreateSessionPage> self(this);
    const DateTime base = (date_ ? *date_ : DateTime::nowFromSystem()).toLocal();
    const std::optional<QDate> picked =
        co_await showKvDatePicker(this, QDate(base.year(), base.month(), base.day()), QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked) co_return;
    self->setDate(DateTime::local(picked->year(), picked->month(), picked->day()));
}

QCoro::Task<void> MacOSCreateSessionPage::pickTime() {
    QPointer<MacOSCreateSessionPage> self(this);
    const QTime initial = time_ ? *time_ : QTime::currentTime();
    const std::optional<QTime> picked = co_await showKvTimePicker(this, initial);
    if (!self || !picked) co_return;
    self->setTime(*picked);
}

void MacOSCreateSessionPage::cancel() { navigation_.backOr(paths::sessions()); }

void MacOSCreateSessionPage::setBusy(bool busy) {
    busy_ = busy;
    static_cast<CspButton*>(create_)->setBusy(busy);
}

QCoro::Task<void> MacOSCreateSessionPage::createSession() {
    if (busy_) co_return;
    setBusy(true);
    QPointer<MacOSCreateSessionPage> self(this);
    ProviderContainer* c = &container_;
    KvNavigator& navigation = navigation_;
    const std::optional<QString> teamId = sessionTeamId();
    const std::optional<SessionTemplateModel> templ = useTemplate_ ? chosen_ : std::nullopt;
    std::optional<QString> newId;
    QString failure;
    bool failed = false;
    try {
        const SessionModel record = c->read(createSessionStateProvider);
        const std::optional<QString> templateId = templ ? templ->id : std::nullopt;
        newId = co_await createSessionFrom(c, record, templateId, teamId);
        if (self && self->isVisible() && newId) {
            StandardSnackbarVariants::success(self->window(), QStringLiteral("Session created successfully"));
            self->setBusy(false);
            // The create page leaves the history: back to what was under it, then the new session.
            navigation.backOr(paths::sessions());
            navigation.push(paths::sessionDetails(*newId));
            co_return;
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (failed) {
        cspLog(QStringLiteral("Error creating session: ") + failure);
        if (self && self->isVisible()) StandardSnackbarVariants::error(self, QStringLiteral("Error creating session"));
    }
    if (self) self->setBusy(false);
}

bool MacOSCreateSessionPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
        // A picker or dialog over the page handles its own Escape.
        const OverlayHost* host = OverlayHost::find(this);
        const bool overlayOpen = host && !host->routes().isEmpty();
        auto* w = qobject_cast<QWidget*>(watched);
        if (!overlayOpen && w && w->window() == window()) {
            cancel();
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSCreateSessionPage::themeChanged() {
    KvFieldStyle::styleEditor(nameEdit_, tokens(), tokens().ink, tokens().raised);
}

void MacOSCreateSessionPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

} // namespace kv
