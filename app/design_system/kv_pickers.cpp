/*
 * Builds the date and time pickers as overlay routes. Each factory makes a Qt editor, places it in
 * a shared panel with a heading and Cancel and OK buttons, and connects those buttons to the
 * closing of the route. The show functions hand such a route to showRoute and return its task,
 * which yields an optional date or time. Colours come from the theme tokens and are applied again
 * by the panel's themeChanged().
 */
#include "app/design_system/kv_pickers.h"

#include "app/design_system/kv_text.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QTextCharFormat>
#include <QToolButton>
#include <QIcon>
#include <QPixmap>
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include <QPainterPath>

namespace kv {

QString kvPickerStyleSheet(const KvTokens& t) {
    // HexArgb writes #AARRGGBB, which Qt style sheets accept, so translucent tokens keep their
    // alpha.
    auto c = [](const QColor& x) { return x.name(QColor::HexArgb); };
    // The numbered places may repeat: %4 is the background and %2 the ink in several rules. The
    // order of the arguments below must match these numbers.
    return QStringLiteral(
               "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
               "QCalendarWidget QToolButton { color: %2; background: transparent; border: none; padding: 4px 8px;"
               " font-weight: 600; }"
               "QCalendarWidget QToolButton:hover { background: %3; border-radius: 6px; }"
               "QCalendarWidget QAbstractItemView { background: %4; color: %2; selection-background-color: %5;"
               " selection-color: %6; outline: none; }"
               "QCalendarWidget QAbstractItemView:disabled { color: %7; }"
               "QCalendarWidget QSpinBox { background: %4; color: %2; border: 1px solid %8; }"
               "QTimeEdit { background: %4; color: %2; border: 1px solid %8; border-radius: 6px; padding: 8px;"
               " selection-background-color: %5; selection-color: %6; }")
        .arg(c(t.surface), c(t.ink), c(t.raised), c(t.background), c(t.accent), c(t.onFill(t.accent)), c(t.inkSubtle),
             c(t.lineStrong));
}

namespace {

QIcon glyphIcon(char32_t cp, const QColor& color) {
    // 40 by 40 real pixels at ratio 2 make a 20 by 20 logical icon, so the painting below uses
    // logical sizes.
    QPixmap pm(QSize(20, 20) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintKvIcon(p, QRectF(0, 0, 20, 20), KvIcon::material(cp), 20, color);
    // Painting has to end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

// Covers what the style sheet does not: text formats and arrow icons. The icons are pixmaps with
// the ink colour baked in, so this must run again whenever the tokens change.
void styleCalendar(QCalendarWidget* cal, const KvTokens& t) {
    QTextCharFormat plain;
    plain.setForeground(t.ink);
    // QCalendarWidget shows weekend days in red by default; a plain ink format makes them match
    // the other days.
    cal->setWeekdayTextFormat(Qt::Saturday, plain);
    cal->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(t.inkMuted);
    header.setBackground(t.background);
    cal->setHeaderTextFormat(header);
    // These are object names Qt gives its internal buttons, so the lookup may fail and is checked.
    if (auto* prev = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) prev->setIcon(glyphIcon(MaterialIcons::chevronLeft, t.ink));
    if (auto* next = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) next->setIcon(glyphIcon(0xe5cc, t.ink));
}

// A flat text button in the accent colour (the pickers' OK and Cancel).
class PickerButton : public QPushButton {
public:
    PickerButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(KvTheme::sans(14, 600).font());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = KvTokens::of(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            // The accent tint is 8% under the mouse and 16% while pressed.
            p.setBrush(withOpacity(t.accent, isDown() ? 0.16 : 0.08));
            p.drawRoundedRect(rect(), 6, 6);
        }
        // The accent is passed through readable() against the background token because that is the
        // colour behind the buttons.
        KvText::draw(p, rect(), KvTheme::sans(14, 600, t.readable(t.accent, t.background)), text(), {.alignment = Qt::AlignCenter});
    }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(KvTheme::sans(14, 600), text());
        // Adds 12 pixels on each side of the text: a label 50.6 wide gives a button 74 by 40.
        return QSize(int(s.width()) + 24, 40);
    }
};

// The picker body: header on surface, the control, and the buttons.
class PickerPanel : public KvWidget {
public:
    // The control is placed between header and buttons, and the layout makes it a child of the
    // panel. It must not be null, since themeChanged() uses it unchecked.
    PickerPanel(const QString& heading, QWidget* control, QWidget* parent = nullptr) : KvWidget(parent), heading_(heading) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 8);
        l->setSpacing(0);
        header_ = new QWidget(this);
        auto* hl = new QVBoxLayout(header_);
        hl->setContentsMargins(24, 18, 24, 18);
        title_ = new QLabel(heading, header_);
        title_->setFont(KvTheme::sans(13, 800, {}, {}, 1.2).font());
        hl->addWidget(title_);
        l->addWidget(header_);
        l->addWidget(control);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 8, 12, 0);
        row->addStretch(1);
        cancel = new PickerButton(QStringLiteral("Cancel"), this);
        ok = new PickerButton(QStringLiteral("OK"), this);
        row->addWidget(cancel);
        row->addWidget(ok);
        l->addLayout(row);
        control_ = control;
    }
    // Public so that the route factories can connect them; the panel itself does not react to its
    // buttons.
    PickerButton* cancel;
    PickerButton* ok;

protected:
    void themeChanged() override {
        const KvTokens& t = tokens();
        setPalette(kvPalette(t));
        // A style sheet also reaches child widgets, so the QTimeEdit rules apply although the time
        // picker's control is only its holder.
        control_->setStyleSheet(kvPickerStyleSheet(t));
        QPalette hp = title_->palette();
        hp.setColor(QPalette::WindowText, t.ink);
        title_->setPalette(hp);
        // The time picker passes a plain QWidget, for which the cast gives null and this step is
        // skipped.
        if (auto* cal = qobject_cast<QCalendarWidget*>(control_)) styleCalendar(cal, t);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the strip behind the header is painted, with its height following the header's
        // layout. The top radius of 8 must equal the route's in pickerStyle(), or the corners
        // would not line up.
        p.fillPath(KvPaint::roundedPath(QRectF(0, 0, width(), header_->height()), 8, 0), tokens().surface);
    }

private:
    QString heading_;
    QWidget* header_;
    QLabel* title_;
    QWidget* control_;
};

RouteStyle pickerStyle(const QWidget* context) {
    RouteStyle s;
    s.backgroundRole = KvColor::background;
    s.radius = 8;
    s.insets = QMargins(40, 24, 40, 24);
    return s;
}

} // namespace

OverlayRoute* makeKvDatePickerRoute(const QWidget* context, QDate initial, QDate first, QDate last, std::optional<QString> helpText,
                                    std::function<QWidget*(QWidget*)> builder) {
    auto* calendar = new QCalendarWidget;
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The calendar holds its selection within this range, so an initial date outside it moves to
    // the nearer limit.
    calendar->setMinimumDate(first);
    calendar->setMaximumDate(last);
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setMinimumSize(320, 260);
    // A given heading is put in capitals too, so the default reads "SELECT DATE".
    auto* panel = new PickerPanel(helpText.value_or(QStringLiteral("Select date")).toUpper(), calendar);
    // The buttons stay connected to the inner panel, so a builder must keep the panel somewhere
    // inside the widget it returns.
    QWidget* shown = builder ? builder(panel) : panel;
    auto* route = new OverlayRoute(shown, pickerStyle(context));
    // Cancel closes with no value. Naming the route as the context object drops the connection
    // when the route is destroyed.
    QObject::connect(panel->cancel, &QPushButton::clicked, route, [route] { route->closeWith(); });
    QObject::connect(panel->ok, &QPushButton::clicked, route, [route, calendar] { route->closeWith(calendar->selectedDate()); });
    // Emitted on Enter or a double-click, which therefore pick the date without OK; a single click
    // only moves the selection.
    QObject::connect(calendar, &QCalendarWidget::activated, route, [route](QDate d) { route->closeWith(d); });
    return route;
}

QCoro::Task<std::optional<QDate>> showKvDatePicker(const QWidget* context, QDate initial, QDate first, QDate last,
                                                   std::optional<QString> helpText, std::function<QWidget*(QWidget*)> builder) {
    return showRoute<QDate>(context, makeKvDatePickerRoute(context, initial, first, last, helpText, std::move(builder)));
}

OverlayRoute* makeKvTimePickerRoute(const QWidget* context, QTime initial) {
    auto* edit = new QTimeEdit(initial);
    edit->setDisplayFormat(QStringLiteral("hh:mm AP"));
    edit->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    edit->setFont(KvTheme::sans(28, 600).font());
    edit->setAlignment(Qt::AlignCenter);
    // The holder gives the field its margins inside the panel, which adds none around its control.
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(24, 16, 24, 8);
    hl->addWidget(edit);
    auto* panel = new PickerPanel(QStringLiteral("SELECT TIME"), holder);
    auto* route = new OverlayRoute(panel, pickerStyle(context));
    QObject::connect(panel->cancel, &QPushButton::clicked, route, [route] { route->closeWith(); });
    // The time is read at the click, so OK returns the edited value and not initial.
    QObject::connect(panel->ok, &QPushButton::clicked, route, [route, edit] { route->closeWith(edit->time()); });
    return route;
}

QCoro::Task<std::optional<QTime>> showKvTimePicker(const QWidget* context, QTime initial) {
    return showRoute<QTime>(context, makeKvTimePickerRoute(context, initial));
}

namespace AdaptiveDatePicker {
QCoro::Task<std::optional<QDate>> show(const QWidget* context, QDate initial, QDate first, QDate last) {
    return showKvDatePicker(context, initial, first, last);
}
} // namespace AdaptiveDatePicker

} // namespace kv
