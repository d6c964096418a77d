/*
 * Joins a country button and a line edit into one phone input that yields a country plus national
 * digits. Typing runs edited(), which may switch the country from an international prefix and then
 * emits changed with number(); setCountry() and setNationalText() end in the same signal. The raw
 * text stays in the line edit and is parsed again on each query, so there is no second copy to
 * keep in step. An error first appears through validate(), on leaving a non-empty editor or when a
 * caller asks, and while it is shown each edit or country change rechecks it.
 */
#include "app/components/kv_phone_field.h"

#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/components/phone_country_picker.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"
#include "platform/phone/phone_numbers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

const TextStyle kButtonStyle = KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600});

// An unknown code falls back to the default country. The second lookup is dereferenced unchecked,
// so kDefaultCountry must be a code that countryByIso() finds.
PhoneCountry countryOrDefault(const QString& iso) {
    if (auto c = phone_input::countryByIso(iso)) return *c;
    return *phone_input::countryByIso(phone_input::kDefaultCountry);
}

// Turns "+44 7400" into "447400". isDigit() accepts decimal digits of any script, and they are
// kept as typed.
QString digitsOf(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c.isDigit()) out += c;
    return out;
}

} // namespace

KvPhoneCountryButton::KvPhoneCountryButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("phoneCountryButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setCountry(countryOrDefault(phone_input::kDefaultCountry));
}

void KvPhoneCountryButton::setCountry(const PhoneCountry& country) {
    country_ = country;
    setAccessibleName(QStringLiteral("Country: ") + country.name + QStringLiteral(" +") + country.callingCode);
    // The label's width differs between countries, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

QString KvPhoneCountryButton::labelText() const {
    const QString flag = CountryDropdownNavigator::flagOf(country_.isoCode);
    return (flag.isEmpty() ? country_.isoCode : flag) + QStringLiteral(" +") + country_.callingCode;
}

QSize KvPhoneCountryButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(15);
    // The 44 extra pixels match paintEvent(): for a label 60 wide the button is 104, the text runs
    // from 12 to 72 and the arrow from 76 to 96.
    return QSize(int(QFontMetricsF(f).horizontalAdvance(labelText())) + 44, 44);
}

void KvPhoneCountryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = KvTokens::of(this);
    p.setPen(t.ink);
    KvText::draw(p, QRectF(12, 0, width() - 36, height()), kButtonStyle, labelText(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    paintKvIcon(p, QRectF(width() - 28, 0, 20, height()), KvIcon::material(MaterialIcons::arrowDropDown), 20, t.inkMuted);
    p.setPen(t.line);
    p.drawLine(QPointF(width() - 0.5, 8), QPointF(width() - 0.5, height() - 8));
    if (hasFocus()) {
        p.setPen(QPen(t.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -3, -4), 4, 4);
    }
}

KvPhoneField::KvPhoneField(const QString& label, PhoneNumber initial, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("KvPhoneField"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    caption_ = new KvLabel(label.toUpper(), KvFieldStyle::caption(), KvColor::inkMuted, this);
    caption_->setReadableOn(KvColor::surface);
    v->addWidget(caption_);
    box_ = new KvInputBox(this);
    box_->setFixedHeight(44);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(1, 0, 12, 0);
    row->setSpacing(8);
    button_ = new KvPhoneCountryButton(box_);
    row->addWidget(button_);
    line_ = new QLineEdit(box_);
    line_->setObjectName(QStringLiteral("phoneNational"));
    line_->setFrame(false);
    line_->setFont(fontFor(KvFieldStyle::input()));
    line_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    line_->setAccessibleName(label);
    row->addWidget(line_, 1);
    v->addWidget(box_);
    message_ = new KvLabel(QString(), KvFieldStyle::message(), KvColor::red, this);
    message_->setReadableOn(KvColor::surface);
    message_->hide();
    v->addWidget(message_);
    setFocusProxy(line_);
    line_->installEventFilter(this);
    button_->installEventFilter(this);
    button_->setCountry(countryOrDefault(initial.isoCode));
    line_->setText(initial.nsn);
    connect(line_, &QLineEdit::textEdited, this, &KvPhoneField::edited);
    // Needs box_ and line_ to exist, since it styles the editor against the box's fill.
    themeChanged();
    connect(button_, &QAbstractButton::clicked, this, &KvPhoneField::pickCountry);
}

PhoneNumber KvPhoneField::number() const {
    const QString text = line_->text();
    if (digitsOf(text).isEmpty()) return {isoCode(), QString()};
    const std::optional<phone_numbers::Parsed> parsed = phone_numbers::parse(text, isoCode());
    // When parsing fails the bare digits are returned, so an unfinished number still reaches
    // listeners instead of looking empty.
    return {isoCode(), parsed ? parsed->nationalNumber : digitsOf(text)};
}

QString KvPhoneField::nationalText() const { return line_->text(); }

bool KvPhoneField::isEmpty() const { return digitsOf(line_->text()).isEmpty(); }

bool KvPhoneField::isValid() const { return isEmpty() || phone_numbers::isValidNumber(line_->text(), isoCode()); }

bool KvPhoneField::validate() {
    const bool ok = isValid();
    showError(ok ? std::nullopt : std::optional<QString>(kInvalidText));
    return ok;
}

void KvPhoneField::setCountry(const QString& isoCode) {
    button_->setCountry(countryOrDefault(isoCode));
    // The typed text is kept and judged by the new country's rules, but only an error already on
    // show is refreshed; a country change alone never raises one.
    if (error_) validate();
    emit changed(number());
}

void KvPhoneField::setNationalText(const QString& text) {
    line_->setText(text);
    // setText() does not emit textEdited, so the edit handling is called by hand.
    edited(text);
}

void KvPhoneField::edited(const QString& text) {
    // An international number typed or pasted picks its country.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('+')) || trimmed.startsWith(QStringLiteral("00"))) {
        const std::optional<phone_numbers::Parsed> parsed = phone_numbers::parse(trimmed, isoCode());
        // A region that the country list lacks leaves the text as typed, prefix included.
        if (parsed && !parsed->region.isEmpty() && phone_input::countryByIso(parsed->region)) {
            button_->setCountry(*phone_input::countryByIso(parsed->region));
            // With "+44 7400 123456" pasted, the button moves to GB and the text becomes
            // "7400123456". This setText() does not re-enter edited(), because the connection is
            // to textEdited.
            line_->setText(parsed->nationalNumber);
        }
    }
    if (error_) validate();
    emit changed(number());
}

void KvPhoneField::pickCountry() {
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the lambda object when pickCountry() returns.
    auto run = [](QPointer<KvPhoneField> self) -> QCoro::Task<void> {
        const std::optional<PhoneCountry> picked = co_await CountryDropdownNavigator::show(self->button_);
        // The field may have been destroyed while the picker was open, which nulls self; an empty
        // result leaves country and focus alone.
        if (self && picked) {
            self->setCountry(picked->isoCode);
            self->line_->setFocus(Qt::OtherFocusReason);
        }
    };
    spawn(run(QPointer<KvPhoneField>(this)), "KvPhoneField.pickCountry");
}

void KvPhoneField::showError(std::optional<QString> error) {
    error_ = std::move(error);
    message_->setText(error_.value_or(QString()));
    message_->setVisible(error_.has_value());
    box_->setError(error_.has_value());
}

void KvPhoneField::themeChanged() {
    const KvTokens& t = tokens();
    KvFieldStyle::styleEditor(line_, t, t.ink, box_->fillColor());
}

bool KvPhoneField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Qt updates the focus widget before sending FocusOut, so moving between editor and button
        // keeps the box drawn as focused.
        box_->setFocused(line_->hasFocus() || button_->hasFocus());
        if (event->type() == QEvent::FocusOut && watched == line_ && !isEmpty()) validate();
    }
    return KvWidget::eventFilter(watched, event);
}

} // namespace kv
