/*
 * Builds the top of the home page: a greeting with the date, a button for a new session and a bell
 * with the unread count. Two providers feed it, the user and the notifications, and refresh()
 * derives the texts and the bell's painter from both at each change. Separately from the data,
 * arrange() places the same three widgets either in one row or stacked, and resizeEvent() calls it
 * when the width crosses the limit. The greeting is composed as one string and taken apart again
 * when painted, so its ", " separator is relied on in both places.
 */
#include "app/pages/home/dashboard_header.h"
#include "app/utils/date_text.h"

#include "app/components/kv_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/home/home_card.h"
#include "app/pages/home/session_row_format.h"
#include "app/providers/auth_providers.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"

#include <QBoxLayout>
#include <QPainter>

namespace kv {

// An empty string is the sign for paintBell() to draw no badge. 99 is still written out, 100
// becomes "99+".
QString bellBadgeText(int unread) {
    if (unread <= 0) return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

// Gives the real number where the badge shortens it: 250 unread is read as "Notifications, 250
// unread" beside a badge of "99+".
QString bellAccessibleLabel(int unread) {
    return unread == 0 ? QStringLiteral("Notifications") : QStringLiteral("Notifications, %1 unread").arg(unread);
}

std::optional<QString> DashboardHeader::firstNameOf(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    // Taking the first part works for an empty name too, because split() then still returns one
    // part, the empty string. Callers therefore have to handle both no name and an empty one.
    return name->split(QLatin1Char(' ')).first();
}

// The hours are local: 5 to 11 is morning, 12 to 16 afternoon, and the rest, 17 through 4,
// evening. A missing and an empty name both end in "COACH".
QString DashboardHeader::_buildGreeting(const std::optional<QString>& firstName) {
    const int hour = Clock::instance().now().toLocal().hour();
    const QString word = hour >= 5 && hour < 12 ? QStringLiteral("GOOD MORNING") : hour >= 12 && hour < 17 ? QStringLiteral("GOOD AFTERNOON")
                                                                                                             : QStringLiteral("GOOD EVENING");
    const QString name = firstName.value_or(QString());
    return word + QStringLiteral(", ") + (name.isEmpty() ? QStringLiteral("COACH") : name.toUpper());
}

QString DashboardHeader::_buildDateLabel() {
    const DateTime today = Clock::instance().now().toLocal();
    return formatDate(today, DateForm::longForm);
}

namespace {

// The greeting's two lines: the greeting (its name highlighted) and the date.
class GreetingBlock : public KvWidget {
public:
    explicit GreetingBlock(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("greetingBlock"));
        // Takes the free width, while the height is held to the size hint, which depends on the
        // compact state.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Without a name the greeting is painted whole in one colour. With one, it must be the same
    // upper-case name that ends the greeting, because painting cuts it off there and draws this
    // value instead.
    void set(const QString& greeting, const std::optional<QString>& name, const QString& date) {
        greeting_ = greeting;
        name_ = name;
        date_ = date;
        setAccessibleName(greeting + QStringLiteral(". ") + date);
        update();
    }
    void setCompact(bool compact) {
        if (compact == compact_) return;
        compact_ = compact;
        // The two forms differ in height, so the layout has to ask for the size hint again; a
        // repaint alone would keep the old height.
        updateGeometry();
        update();
    }
    // Has to hold what paintEvent() stacks up: compact needs two lines of 26 and a date of 22, 74
    // of the 78 given; the wide form needs 34 + 22 = 56 of 58.
    QSize sizeHint() const override { return {300, compact_ ? 26 * 2 + 26 : 34 + 24}; }
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const double scale = textScale();
        const double size = compact_ ? 20 : 26;
        TextStyle word = KvTheme::sansStyle({.fontSize = size, .fontWeight = 800, .letterSpacing = 0.6});
        word.color = t.ink;
        const KvText::Options one{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale};
        const double lineH = compact_ ? 26 : 34;
        double y = 0;
        if (!name_) {
            KvText::draw(p, QRectF(0, y, width(), lineH), word, greeting_, one);
            y += lineH;
        } else {
            // Keeps the part before the separator and puts the comma back: "GOOD MORNING, ANA"
            // gives "GOOD MORNING,", and the name follows in the accent colour.
            const QString head = greeting_.left(greeting_.indexOf(QStringLiteral(", "))) + QLatin1Char(',');
            KvText::draw(p, QRectF(0, y, width(), lineH), word, head, one);
            TextStyle name = word.copyWith({.fontWeight = 900});
            name.color = t.readable(t.accent, t.background);
            if (compact_) {
                y += lineH;
                KvText::draw(p, QRectF(0, y, width(), lineH), name, *name_, one);
            } else {
                // Measured with the trailing space and the same text scale as the drawing, so the
                // name starts one space after the comma. In the compact form it gets a line of its
                // own and needs no offset.
                const double x = KvText::measure(word, head + QLatin1Char(' '), KvText::kUnbounded, {.textScale = scale}).width();
                KvText::draw(p, QRectF(x, y, width() - x, lineH), name, *name_, one);
            }
            y += lineH;
        }
        TextStyle date = KvTheme::sansStyle({.fontSize = 14});
        date.color = t.readable(t.inkMuted, t.background);
        KvText::draw(p, QRectF(0, y, width(), 22), date, date_, one);
    }

private:
    QString greeting_, date_;
    std::optional<QString> name_;
    bool compact_ = false;
};

void paintBell(QPainter& p, const QRectF& r, const KvTokens& t, double hover, int unread, double scale) {
    // The frame leaves 6 free at the top and the right, so the badge can stick out over its
    // corner. In the 50 by 50 target that makes it 44 by 44.
    const QRectF box = r.adjusted(0, 6, -6, 0);
    KvPaint::box(p, box, 6, mixColor(t.background, t.accent, 0.06 * hover), t.lineStrong);
    paintKvIcon(p, box, KvIcon::material(MaterialIcons::notificationsNone), 18, t.ink);
    const QString badge = bellBadgeText(unread);
    if (badge.isEmpty()) return;
    TextStyle s = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 800});
    s.color = t.onAccent();
    // The minimum equals the badge's height of 18, so a single digit sits in a circle. A wider
    // text grows to the left, as the right edge is fixed.
    const double w = std::max(18.0, KvText::measure(s, badge, KvText::kUnbounded, {.textScale = scale}).width() + 8);
    const QRectF pill(r.right() - w, r.top(), w, 18);
    KvPaint::box(p, pill, 9, t.accent);
    KvText::draw(p, pill, s, badge, {.alignment = Qt::AlignCenter, .textScale = scale});
}

} // namespace

DashboardHeader::DashboardHeader(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("DashboardHeader"));
    // refresh() and arrange() cast this pointer back to GreetingBlock without a check, so no other
    // kind of widget may be put here.
    greetingBlock_ = new GreetingBlock(this);
    newSession_ = KvButton::primary(QStringLiteral("NEW SESSION"), KvIcon::text(QStringLiteral("+")), false, this);
    newSession_->setObjectName(QStringLiteral("newSession"));
    connect(newSession_, &KvButtonBase::tapped, this, &DashboardHeader::planSessionRequested);
    bell_ = homeTapTarget({}, QSize(50, 50), this);
    bell_->setObjectName(QStringLiteral("notificationBell"));
    bell_->setFixedSize(50, 50);
    connect(bell_, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::notifications()); });
    // Starts in the wide form so that the widgets have a layout at once; resizeEvent() switches to
    // the stacked form if the real width calls for it.
    arrange(true);
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(userStateProvider, again));
    watches_.push_back(container_.listen(notificationsProvider, again));
    refresh();
}

DashboardHeader::~DashboardHeader() {
    for (auto& w : watches_) w.close();
}

void DashboardHeader::refresh() {
    const std::optional<UserModel>& user = container_.read(userStateProvider);
    const std::optional<QString> first = firstNameOf(user ? user->name : std::nullopt);
    greeting_ = _buildGreeting(first);
    date_ = _buildDateLabel();
    // Set only when there is a real first name. "COACH" therefore stays in the plain greeting
    // colour, because the block is handed no name to highlight.
    highlighted_ = first && !first->isEmpty() ? std::optional<QString>(first->toUpper()) : std::nullopt;
    static_cast<GreetingBlock*>(greetingBlock_)->set(greeting_, highlighted_, date_);
    const auto& notes = container_.read(notificationsProvider);
    // While the notifications load, or after an error, the count is 0, so the bell shows no badge
    // and its label is just "Notifications".
    unread_ = !notes.isLoading() && !notes.hasError() && notes.valueOrNull() ? unreadCount(*notes.valueOrNull()) : 0;
    const int unread = unread_;
    bell_->setAccessibleName(bellAccessibleLabel(unread));
    bell_->setToolTip(QStringLiteral("Notifications"));
    setHomePainter(bell_, [this, unread](QPainter& p, const QRectF& r, const KvTokens& t, double hover) { paintBell(p, r, t, hover, unread, textScale()); });
}

void DashboardHeader::arrange(bool desktop) {
    desktop_ = desktop;
    // A widget can hold only one layout, so the old one must go before the new one is created on
    // this. Deleting it also removes a nested row but leaves the widgets alive, and they are added
    // again below.
    delete layout_;
    static_cast<GreetingBlock*>(greetingBlock_)->setCompact(!desktop);
    if (desktop) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(greetingBlock_, 1, Qt::AlignTop);
        row->addWidget(newSession_, 0, Qt::AlignTop);
        row->addWidget(bell_, 0, Qt::AlignTop);
        // The size policy belongs to the button and outlasts the layout, so both branches set it.
        // Otherwise a button stretched in the stacked form would stay stretched in the row.
        newSession_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout_ = row;
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* top = new QHBoxLayout();
        top->addWidget(greetingBlock_, 1, Qt::AlignTop);
        top->addWidget(bell_, 0, Qt::AlignTop);
        column->addLayout(top);
        newSession_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(newSession_);
        layout_ = column;
    }
}

void DashboardHeader::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    const bool desktop = width() >= 600;
    // Compares with the form in use, so the layout is rebuilt only when the width crosses the
    // limit and not at each step of a resize: 600 is wide, 599 is stacked.
    if (desktop != desktop_) arrange(desktop);
}

} // namespace kv
