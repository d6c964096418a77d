/*
 * Provides the building blocks of the signed-out forms: fields, buttons, an error banner, a
 * footer, and a frame that adapts to the width. A page fills its form column with headings, the
 * banner and busy buttons, then placeInFrame hands that column to the frame. The frame moves this
 * one form widget between a wide and a narrow arrangement and rebuilds everything around it. Taps
 * and Return travel up as signals, while errors and the busy state travel down from the page to
 * the banner and the registered buttons.
 */
#include "app/pages/auth/desktop_auth_layout.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_icon_view.h"
#include "app/config/route_paths.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/legal_link.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/pages/auth/kv_auth_phone.h"
#include "app/pages/auth/kv_brand_stage.h"
#include "app/pages/auth/auth_text.h"
#include "app/utils/legal_pages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {
namespace {

// Callers pass the result to a label once, as they create it, so the choice between 12 and 10
// reflects the window at that moment.
TextStyle authFieldSmallMono(const QWidget* w, int weight, double spacing) {
    return authTextStyle(true, isPhoneWindow(w) ? 12.0 : 10.0, weight, spacing, 1.0, false);
}

// A text-only control whose text is drawn by a label child.
KvTileButton* authTrailingButton(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("authFieldTrailing"));
    b->setMinimumSize(56, 48);
    return b;
}

} // namespace

// ---- KvAuthField

KvAuthField::KvAuthField(const QString& label, const QString& hint, KeyboardType keyboard, KeyboardAction action, bool obscure,
                         QWidget* parent)
    : KvEditorField(parent), label_(label), action_(action) {
    labelView_ = new KvLabel(label.toUpper(), authFieldSmallMono(this, 700, 1.5), KvColor::inkSubtle, this);
    labelView_->setObjectName(QStringLiteral("authFieldLabel"));
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("authFieldInput"));
    input_->setFrame(false);
    input_->setPlaceholderText(hint);
    input_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    input_->setTextMargins(16, 14, 16, 14);
    if (keyboard == KeyboardType::emailAddress) input_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Key and focus events go to the line edit, not to the field around it, so the field has to
    // watch them through a filter.
    input_->installEventFilter(this);
    // The label over the box; the trailing control joins the input in the box's row.
    KvFormBuilder(this, {}, 8).add(labelView_).row(0, [this](KvFormBuilder& box) { box.add(input_, 1); }, 0, QMargins(1, 1, 1, 1));
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        if (action_ == KeyboardAction::next) {
            // On to the next field, past this field's own trailing control.
            focusNextChild();
            if (trailing_ && trailing_->hasFocus()) focusNextChild();
        }
        // Emitted for either action, and after the focus has moved, so with KeyboardAction::next a
        // listener already finds the focus on the following control.
        emit submitted();
    });
    styleInput();
}

void KvAuthField::setObscure(bool obscure) { input_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal); }

// The first call builds the control and connects its tap; later calls change only the caption, so
// the signal is not connected twice. The caption is stored in upper case, which is also what
// trailingLabel() returns.
void KvAuthField::setTrailing(const QString& label) {
    if (!trailing_) {
        trailing_ = authTrailingButton(this);
        trailingText_ = new KvLabel(QString(), authFieldSmallMono(this, 700, 1.2), KvColor::inkMuted, trailing_);
        trailingText_->setAlignment(Qt::AlignCenter);
        KvFormBuilder::rowLayout(trailing_, QMargins(14, 0, 14, 0), 0, {{trailingText_}});
        // Item 1 is the input's row because the constructor adds the label first and the row
        // second. The cast is unchecked, so putting another item above the row would break it.
        static_cast<QHBoxLayout*>(layout()->itemAt(1)->layout())->addWidget(trailing_);
        connect(trailing_, &KvButtonBase::tapped, this, &KvAuthField::trailingTapped);
    }
    trailingText_->setText(label.toUpper());
}

QString KvAuthField::trailingLabel() const { return trailingText_ ? trailingText_->text() : QString(); }

QColor KvAuthField::borderColor() const { return isFocused() ? tokens().focus : tokens().lineStrong; }

QWidget* KvAuthField::focusEditor() const { return input_; }

void KvAuthField::styleInput() {
    const KvTokens& t = tokens();
    input_->setFont(fontFor(authTextStyle(false, 14, 500, std::nullopt, std::nullopt, true)));
    KvFieldStyle::styleEditor(input_, t, t.ink, t.surface);
    // paintEvent fills the rounded box behind the input, so the editor does not fill its own
    // square-cornered background.
    input_->setAutoFillBackground(false);
}

void KvAuthField::themeChanged() { styleInput(); }

void KvAuthField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame encloses the input and, if there is one, the trailing control, grown by the 1 px
    // margin the row keeps around them. An input at (1, 23) of 298 x 48 gives a frame at (0, 22)
    // of 300 x 50.
    const QRect r = input_->geometry().united(trailing_ ? trailing_->geometry() : input_->geometry()).adjusted(-1, -1, 1, 1);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the line on whole pixels
    // inside the frame.
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(tokens().surface);
    p.drawRoundedRect(box, 8, 8);
    // The focus bar is 8 shorter at both ends, which keeps it clear of the rounded corners.
    if (isFocused()) p.fillRect(QRectF(box.left() - 1, box.top() + 8, 2, box.height() - 16), tokens().focus);
}

// ---- DesktopAuthTextField

DesktopAuthTextField::DesktopAuthTextField(const QString& label, const QString& hint, bool password, KeyboardType keyboard,
                                           KeyboardAction action, QWidget* parent)
    : KvWidget(parent), password_(password), obscured_(password) {
    field_ = new KvAuthField(label, hint, keyboard, action, password, this);
    KvFormBuilder(this).add(field_);
    if (password) {
        field_->setTrailing(QStringLiteral("SHOW"));
        // The caption names what the next tap does, not the present state: SHOW stands there while
        // the text is hidden. The field's echo mode and the caption both follow obscured_, so they
        // have to change together.
        connect(field_, &KvAuthField::trailingTapped, this, [this] {
            obscured_ = !obscured_;
            field_->setObscure(obscured_);
            field_->setTrailing(obscured_ ? QStringLiteral("SHOW") : QStringLiteral("HIDE"));
        });
    }
    connect(field_, &KvAuthField::submitted, this, &DesktopAuthTextField::submitted);
}

QString DesktopAuthTextField::text() const { return field_->input()->text(); }
void DesktopAuthTextField::setText(const QString& text) { field_->input()->setText(text); }
QLineEdit* DesktopAuthTextField::input() const { return field_->input(); }

// ---- Buttons

namespace {
// Shared by the link's size hint and its painter, so the text is drawn in the font it was measured
// with.
TextStyle authLinkStyle() { return authTextStyle(true, 11, 800, 1.2, std::nullopt, false); }
} // namespace

namespace {
// Icon, label and optional arrow centred in the rect.
void authButtonContent(QPainter& p, const KvWidgetCore* w, const QRect& r, const KvIcon& icon, const QString& label, int weight,
                       const QColor& color, bool arrow) {
    const QFont font = w->fontFor(authTextStyle(false, 13, weight, 1.6, std::nullopt, false));
    const QFont arrowFont = w->fontFor(authTextStyle(false, 14, 800, std::nullopt, std::nullopt, false));
    const QString text = label.toUpper();
    // Widths are measured on the upper-case text, since that is what gets drawn; measuring the
    // label as given would put the group off centre.
    const double tw = QFontMetricsF(font).horizontalAdvance(text);
    const double aw = arrow ? 10 + QFontMetricsF(arrowFont).horizontalAdvance(QStringLiteral("→")) : 0;
    const bool hasIcon = icon.kind != KvIcon::Kind::none;
    const double iw = hasIcon ? 26 : 0;
    // Icon, text and arrow are centred as one group. The icon takes 16 plus a gap of 10, and the
    // arrow brings its own gap of 10. Without an icon, a text of 80 and an arrow of 14 make 104,
    // so drawing starts 52 left of the centre.
    double x = r.center().x() - (iw + tw + aw) / 2;
    if (hasIcon) {
        paintKvIcon(p, QRectF(x, r.center().y() - 8, 16, 16), icon, 16, color);
        x += iw;
    }
    p.setPen(color);
    p.setFont(font);
    // The 2 px of slack keep rounding from clipping the last letter. By now x has moved past the
    // icon, so the arrow below is placed from the start of the text.
    p.drawText(QRectF(x, r.top(), tw + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (arrow) {
        p.setFont(arrowFont);
        p.drawText(QRectF(x + tw + 10, r.top(), aw, r.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("→"));
    }
}
} // namespace

// Each look starts from a bare tile and installs its own painter. The title keeps the case it was
// given and is turned to upper case when measured or drawn. Links size themselves to their text,
// while the other looks are 52 high and expand sideways. Only the filled look owns a spinner and
// draws the busy state.
KvTileButton* authButton(AuthButtonLook look, const QString& label, KvIcon icon, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setTitle(label);
    if (look == AuthButtonLook::link) {
        b->setSizeHint([](const KvTileButton& b) {
            const QFontMetricsF fm(b.fontFor(authLinkStyle()));
            // Short links still get a usable target: a text of 60 gives a width of 77, while a
            // text of 31 or less stays at 48. The height is 12 more than the font's, but at least
            // 32.
            return QSize(std::max(48, int(fm.horizontalAdvance(b.title().toUpper())) + 17), std::max(32, int(fm.height()) + 12));
        });
        b->setPainter([](QPainter& p, const KvTileButton& b) {
            const KvTokens& t = b.tokens();
            if (b.hovered() || b.isDown() || b.keyboardFocused()) {
                p.setPen(Qt::NoPen);
                // Keyboard focus wins over hover and press, so a focused link keeps its focus tint
                // under the mouse.
                p.setBrush(b.keyboardFocused() ? withOpacity(t.focus, 0.16) : withOpacity(t.accent, 0.08));
                p.drawRoundedRect(QRectF(b.rect()), 4, 4);
            }
            p.setFont(b.fontFor(authLinkStyle()));
            // A link has no solid fill of its own, so its colour is adjusted for contrast with the
            // page background.
            p.setPen(t.readable(t.accent, t.background));
            p.drawText(b.rect(), Qt::AlignCenter, b.title().toUpper());
        });
        return b;
    }
    b->setMinimumHeight(52);
    b->setMaximumHeight(52);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(200, 52));
    if (look == AuthButtonLook::outlined) {
        // The icon is captured by value because the painter runs long after this function has
        // returned.
        b->setPainter([icon](QPainter& p, const KvTileButton& b) {
            const KvTokens& t = b.tokens();
            const QRectF box = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(b.keyboardFocused() ? t.focus : t.lineStrong, 1));
            p.setBrush(b.hovered() || b.isDown() ? withOpacity(t.ink, 0.05) : QColor(Qt::transparent));
            p.drawRoundedRect(box, 8, 8);
            authButtonContent(p, &b, b.rect(), icon, b.title(), 700, t.ink, false);
        });
        return b;
    }
    auto* spinner = new KvSpinner(20, 2, b);
    spinner->setObjectName(QStringLiteral("authButtonSpinner"));
    spinner->hide();
    // The spinner is a child of this button, so the captured pointer stays valid for as long as
    // the button can be painted. Busy is read afresh on each paint, not captured.
    b->setPainter([icon, spinner](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const bool busy = isAuthButtonBusy(&b);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(b.rect()), 6, 6);
        p.fillPath(clip, busy ? withOpacity(t.accent, 0.35) : t.accent);
        if (busy) {
            // Placed here as well as in setAuthButtonBusy, so it stays centred if the button is
            // resized while busy. A button of 200 x 52 puts it at (90, 16). The early return
            // leaves out label and arrow, which would otherwise show behind it.
            spinner->setGeometry((b.width() - 20) / 2, (b.height() - 20) / 2, 20, 20);
            return;
        }
        if (b.hovered() || b.isDown()) p.fillPath(clip, withOpacity(t.onAccent(), b.isDown() ? 0.12 : 0.06));
        authButtonContent(p, &b, b.rect(), icon, b.title(), 800, t.onAccent(), true);
        // Drawn last so that neither the fill nor the hover tint covers the ring.
        if (b.keyboardFocused()) {
            p.setPen(QPen(t.ink, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(b.rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    });
    return b;
}

// The state lives in a dynamic property. One that was never set reads as an invalid QVariant,
// which converts to false, so a new button counts as idle.
bool isAuthButtonBusy(const KvTileButton* button) { return button->property("authBusy").toBool(); }

void setAuthButtonBusy(KvTileButton* button, bool busy) {
    // Repeating the current state does nothing, so callers may set it without checking first.
    if (busy == isAuthButtonBusy(button)) return;
    button->setProperty("authBusy", busy);
    // Looked up by object name among the direct children. Outlined and link buttons have no such
    // child, so for them only the property and the active state change.
    if (auto* spinner = button->findChild<KvSpinner*>(QStringLiteral("authButtonSpinner"), Qt::FindDirectChildrenOnly)) {
        // The colour is taken again at each change of state, so a theme switched since the last
        // request is picked up.
        spinner->setColor(button->tokens().onAccent());
        spinner->setGeometry((button->width() - 20) / 2, (button->height() - 20) / 2, 20, 20);
        spinner->setVisible(busy);
    }
    button->setActive(!busy);
    button->update();
}

// ---- Error banner

namespace {
// The banner's message: as tall as two lines, or as the longest message kept room for, at least,
// so that the form under the banner stays where it is whatever the message.
class AuthBannerText final : public KvLabel {
public:
    AuthBannerText(const QString& text, const TextStyle& style, QWidget* parent) : KvLabel(text, style, KvColor::red, parent) {
        setMaxLines(0);
    }
    // Takes the largest of the label's own height, two lines and the kept message wrapped at the
    // same width. With lines of 16.8 the floor is 33.6, rounded up to 34; a kept message measuring
    // 50.4 raises it to 51. Rounding up avoids cutting off the last line.
    int heightForWidth(int w) const override {
        const double twoLines = 2 * KvText::lineHeight(style(), textScale());
        const double longest = kept.isEmpty() ? 0 : KvText::measure(style(), kept, w, {.maxLines = 0, .textScale = textScale()}).height();
        return std::max(KvLabel::heightForWidth(w), int(std::ceil(std::max(twoLines, longest))));
    }
    QString kept;
};
} // namespace

DesktopAuthErrorBanner::DesktopAuthErrorBanner(const QString& message, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("authErrorBanner"));
    auto* icon = new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 18, KvColor::red, this);
    text_ = new AuthBannerText(message, authTextStyle(true, 12, 600, 0.4, 1.4, false), this);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setObjectName(QStringLiteral("authErrorText"));
    KvFormBuilder::rowLayout(this, QMargins(14, 14, 14, 14), 10, {{icon, 0, Qt::AlignVCenter}, {text_, 1}});
}

void DesktopAuthErrorBanner::themeChanged() {
    const KvTokens& t = tokens();
    // The text lies on the red tint that paintEvent fills with kFillOpacity, so contrast is worked
    // out against that same mix. A different fill there needs the same change here.
    text_->setFixedColor(t.readable(t.red, mixColor(t.background, t.red, kFillOpacity)));
}

void DesktopAuthErrorBanner::setMessage(const QString& message) { text_->setText(message); }

void DesktopAuthErrorBanner::keepRoomFor(const QString& longest) {
    // The cast holds because the constructor creates text_ as an AuthBannerText; a plain KvLabel
    // there would make it invalid.
    static_cast<AuthBannerText*>(text_)->kept = longest;
    // The kept text changes heightForWidth without changing the visible text, so the layout has to
    // be told to ask again.
    text_->updateGeometry();
}

// Appends a hidden banner and its gap to the column and returns the banner for later showMessage
// calls. Both widgets belong to the parent, not to the caller.
DesktopAuthErrorBanner* DesktopAuthErrorBanner::addTo(QVBoxLayout* column, QWidget* parent) {
    auto* banner = new DesktopAuthErrorBanner(QString(), parent);
    // The banner's place is kept while it is hidden, so a message does not push the form down.
    QSizePolicy keep = banner->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    // sizePolicy() returns a copy, so the flag has no effect until the policy is set back.
    banner->setSizePolicy(keep);
    banner->hide();
    column->addWidget(banner);
    // The gap is a sibling of the banner with the same retain flag, so the 16 px under the banner
    // also stay reserved while both are hidden.
    banner->gap_ = new QWidget(parent);
    banner->gap_->setFixedHeight(16);
    QSizePolicy keepGap = banner->gap_->sizePolicy();
    keepGap.setRetainSizeWhenHidden(true);
    banner->gap_->setSizePolicy(keepGap);
    banner->gap_->hide();
    column->addWidget(banner->gap_);
    return banner;
}

// An empty message hides the banner, so clearing and showing an error go through the same call.
void DesktopAuthErrorBanner::showMessage(const QString& message) {
    setMessage(message);
    setVisible(!message.isEmpty());
    // Only addTo creates the gap, so a banner constructed directly is shown and hidden without
    // one.
    if (gap_) gap_->setVisible(!message.isEmpty());
}
QString DesktopAuthErrorBanner::message() const { return text_->text(); }

void DesktopAuthErrorBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(tokens().red, 0.45), 1));
    p.setBrush(withOpacity(tokens().red, kFillOpacity));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- Back chip

namespace {
TextStyle authBackStyle() { return authTextStyle(true, 10, 700, 1.2, std::nullopt, false); }

// A bordered chip: arrow and "BACK".
KvTileButton* authBackChip(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("authBackChip"));
    b->setSizeHint([](const KvTileButton& b) {
        const QFontMetricsF fm(b.fontFor(authBackStyle()));
        // The width is 12 of padding on both sides, a 14 px icon, a gap of 8, the text and 2 for
        // rounding: a text of 30 gives 78. The painter relies on the same sums, as its text starts
        // at 12 + 14 + 8 = 34.
        return QSize(24 + 14 + 8 + int(fm.horizontalAdvance(QStringLiteral("BACK"))) + 2, 16 + std::max(14, int(fm.height())));
    });
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        p.setPen(QPen(b.keyboardFocused() ? t.focus : t.lineStrong, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintKvIcon(p, QRectF(12, (b.height() - 14) / 2.0, 14, 14), KvIcon::material(MaterialIcons::arrowBack), 14, t.ink);
        p.setFont(b.fontFor(authBackStyle()));
        p.setPen(t.ink);
        p.drawText(QRectF(34, 0, b.width() - 34, b.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("BACK"));
    });
    return b;
}
} // namespace

// ---- Footer

namespace {
// "SUPPORT": opens the support page over the signed-out page, drawn like the legal links.
class AuthSupportLink : public KvTapWidget {
public:
    AuthSupportLink(const TextStyle& style, QWidget* parent) : KvTapWidget(parent), style_(style) {
        setObjectName(QStringLiteral("authFooterSupport"));
        connect(this, &KvButtonBase::clicked, this, [this] { open(); });
        setAccessibleName(QStringLiteral("SUPPORT"));
        setAccessibleDescription(QStringLiteral("Link"));
        trackHover(0);
        setClickable(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style_, label(), KvText::kUnbounded, {.textScale = textScale()});
        // The extra 16 leaves 8 above and below the text, which makes the link easier to hit
        // without enlarging its letters.
        return QSize(int(std::ceil(s.width())), int(std::ceil(s.height() + 16)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextStyle s = style_;
        // Set before drawing because the underline below dereferences this optional colour.
        s.color = tokens().readable(tokens().accent, tokens().background);
        KvText::draw(p, rect(), s, label(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        if (hovered() || hasFocus()) {
            // The text is centred vertically, so this is the bottom of its line: a height of 28
            // and a line of 12 give 20, and the underline fills 19 to 20.
            const double y = (height() + KvText::lineHeight(s, textScale())) / 2;
            p.fillRect(QRectF(0, y - 1, width(), 1), hasFocus() ? tokens().focus : *s.color);
        }
    }

private:
    static QString label() { return QStringLiteral("SUPPORT"); }
    // The navigator is looked up at each click, not at construction, because the footer can be
    // created inside a column that is not yet part of any page. The nearest DesktopAuthPage among
    // the ancestors wins; with neither a page nor a window navigator, the click does nothing.
    void open() {
        // The navigator of the signed-out page around the footer, else the window's.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* page = qobject_cast<DesktopAuthPage*>(w)) {
                page->navigation().push(paths::support());
                return;
            }
        if (KvNavigator* nav = navigatorFor(this)) nav->push(paths::support());
    }
    TextStyle style_;
};
} // namespace

AuthFooter::AuthFooter(const QString& pendingVersion, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("authFooter"));
    const TextStyle style = authTextStyle(true, 10, 600, 1.0, std::nullopt, false);
    KvFormBuilder h(KvFormBuilder::rowLayout(this, {}, 0));
    h.add(new LegalLink(QStringLiteral("PRIVACY"), legal_pages::privacyAddress(), style, 0, this))
        .add(new KvLabel(QStringLiteral("  ·  "), style, KvColor::inkSubtle, this))
        .add(new LegalLink(QStringLiteral("TERMS"), legal_pages::termsAddress(), style, 0, this))
        .add(new KvLabel(QStringLiteral("  ·  "), style, KvColor::inkSubtle, this))
        .add(new AuthSupportLink(style, this))
        .stretch();
    // The stretch before this label pushes the version to the right edge, away from the links.
    version_ = new KvLabel(versionFor(QCoreApplication::applicationVersion(), pendingVersion), style, KvColor::inkSubtle, this);
    version_->setObjectName(QStringLiteral("authFooterVersion"));
    h.add(version_);
}

QString AuthFooter::versionText() const { return version_->text(); }

// An application version of 1.4.0 becomes v1.4.0. The pending text is used unchanged, without the
// prefix, so it must arrive ready for display.
QString AuthFooter::versionFor(const QString& applicationVersion, const QString& pending) {
    return applicationVersion.isEmpty() ? pending : QStringLiteral("v") + applicationVersion;
}

// ---- Frame

DesktopAuthLayout::DesktopAuthLayout(QWidget* child, bool showBack, bool frameFooter, QWidget* parent)
    : KvWidget(parent), child_(child), showBack_(showBack), frameFooter_(frameFooter) {
    setObjectName(QStringLiteral("DesktopAuthLayout"));
    KvFormBuilder::plainColumn(this);
    // The widget has not been laid out yet, so this first choice may rest on a provisional width;
    // resizeEvent corrects it once the real width is known.
    arrange();
}

// The chip is rebuilt with each arrangement, so callers should ask again after a resize and not
// keep the pointer. It is null when the frame has no back chip.
KvTileButton* DesktopAuthLayout::backChip() const {
    return current_ ? current_->findChild<KvTileButton*>(QStringLiteral("authBackChip")) : nullptr;
}

void DesktopAuthLayout::resizeEvent(QResizeEvent* event) {
    KvWidget::resizeEvent(event);
    // Rebuilds only when the width crosses kWideFrom. A rebuild replaces the scroll area and so
    // loses its position, which must not happen at every step of a resize.
    if ((width() >= kWideFrom) != wide_) arrange();
}

void DesktopAuthLayout::arrange() {
    wide_ = width() >= kWideFrom;
    // The form has to leave the old arrangement before that is scheduled for deletion, because a
    // deleted widget takes its children with it. Only the form survives; stage, footer, chip and
    // scroll area are made anew.
    child_->setParent(nullptr);
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && child_->isAncestorOf(focus);
    if (current_) {
        layout()->removeWidget(current_);
        current_->deleteLater();
        // Deletion waits for the event loop, so the old arrangement is hidden at once and cannot
        // show beside the new one.
        current_->hide();
    }
    current_ = new QWidget(this);
    // Each arrangement makes its own chip, but all of them lead to backRequested, so listeners
    // connect once to the frame.
    auto makeChip = [this](QWidget* parent) {
        auto* chip = authBackChip(parent);
        connect(chip, &KvButtonBase::tapped, this, &DesktopAuthLayout::backRequested);
        return chip;
    };
    if (wide_) {
        KvFormBuilder row(KvFormBuilder::rowLayout(current_, {}, 0));
        // Stretch factors 11 and 10 divide the width between the stage and the form side: 1260 px
        // become 660 and 600, as long as the minimum sizes allow it.
        row.add(makeDesktopBrandStage(), 11);
        auto* columnHost = new QWidget(current_);
        auto* stack = new QGridLayout(columnHost);
        stack->setContentsMargins(0, 0, 0, 0);
        auto* column = new QWidget();
        KvFormBuilder v(column, QMargins(64, 48, 64, 48));
        // Equal stretches above and below centre the form, with its footer if there is one, while
        // there is height to spare.
        v.stretch().add(child_);
        if (frameFooter_) v.gap(32).add(new AuthFooter(QString(), column));
        v.stretch();
        auto* scroll = new KvScrollArea(new KvPageWidth(column, 520, Qt::AlignCenter, false));
        scroll->setWidgetResizable(true);
        stack->addWidget(scroll, 0, 0);
        if (showBack_) {
            // 28 from the column's left and top edges, over the scroll area.
            auto* holder = new QVBoxLayout();
            holder->setContentsMargins(28, 28, 0, 0);
            auto* chip = makeChip(columnHost);
            holder->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignTop);
            stack->addLayout(holder, 0, 0, Qt::AlignLeft | Qt::AlignTop);
            // The chip shares grid cell (0, 0) with the scroll area, so it has to be on top to be
            // seen and to receive taps.
            chip->raise();
        }
        row.add(columnHost, 10);
    } else {
        // In the narrow arrangement the back chip has its own bar above the scroll area and stays
        // in place, while the brand stage scrolls with the form. The frame's footer is not added
        // here, whatever frameFooter_ says.
        KvFormBuilder v(current_);
        if (showBack_) v.row(-1, [&](KvFormBuilder& bar) { bar.add(makeChip(current_), 0, Qt::AlignLeft); }, 0, QMargins(16, 12, 16, 0));
        auto* column = new QWidget();
        auto* form = new QWidget();
        KvFormBuilder(form, QMargins(22, 24, 22, 24), -1).add(child_);
        KvFormBuilder(column, QMargins(0, 0, 0, 32)).add(makeMobileBrandStage()).add(new KvPageWidth(form, 520, Qt::AlignHCenter, false)).stretch();
        auto* scroll = new KvScrollArea(column);
        scroll->setWidgetResizable(true);
        v.add(scroll, 1);
    }
    layout()->addWidget(current_);
    // Qt hides a widget when its parent changes, so the form has to be shown explicitly after each
    // move.
    child_->show();
    if (hadFocus && focus) focus->setFocus();
}

void DesktopAuthLayout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

AuthSwitchLine::AuthSwitchLine(const QString& lead, const QString& action, QWidget* parent) : KvTapWidget(parent) {
    setObjectName(QStringLiteral("authSwitchLine"));
    setFocusPolicy(Qt::StrongFocus);
    setClickable(true);
    const TextStyle plain = authTextStyle(true, 11, 600, 0.5, std::nullopt, false);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The lead is put in upper case here, but the action is shown as given, so callers choose its
    // case.
    h->addWidget(new KvLabel(lead.toUpper() + QStringLiteral("  "), plain, KvColor::inkMuted, this));
    auto* link = new KvLabel(action, authTextStyle(true, 11, 800, 0.5, std::nullopt, false), KvColor::accent, this);
    link->setReadableOn(KvColor::background);
    h->addWidget(link);
    h->addStretch(1);
}

void AuthSwitchLine::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4, tokens().focus);
}

void AuthSwitchLine::focusInEvent(QFocusEvent* e) {
    KvTapWidget::focusInEvent(e);
    // The ring is drawn from hasFocus(), so gaining focus, like losing it below, has to cause a
    // repaint.
    update();
}

void AuthSwitchLine::focusOutEvent(QFocusEvent* e) {
    KvTapWidget::focusOutEvent(e);
    update();
}

// ---- Form pages

DesktopAuthPage::DesktopAuthPage(const QString& objectName, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), nav_(navigation) {
    setObjectName(objectName);
    // The form's widget has no parent at first, so a page can fill the column before any frame
    // exists; placeInFrame then gives it a place in the widget tree.
    form_ = KvFormBuilder::plainColumn(new QWidget());
}

QWidget* DesktopAuthPage::formWidget() const { return form_->parentWidget(); }

// The banner lands at the column's current end, so the moment of this call decides its position in
// the form. An error set earlier is stored but does not appear in it.
void DesktopAuthPage::addErrorBanner(const QString& longest) {
    banner_ = DesktopAuthErrorBanner::addTo(form_, formWidget());
    if (!longest.isEmpty()) banner_->keepRoomFor(longest);
}

KvTileButton* DesktopAuthPage::addBusyButton(QVBoxLayout* column, QWidget* parent, const QString& label, const QString& objectName,
                                            std::function<void()> onTap) {
    auto* button = authButton(AuthButtonLook::filled, label, {}, parent);
    button->setObjectName(objectName);
    connect(button, &KvButtonBase::tapped, this, std::move(onTap));
    column->addWidget(button);
    // setBusy goes through this list and uses each pointer directly, so a button added here must
    // live as long as the page uses it.
    busyButtons_ << button;
    return button;
}

// Meant to be called once, since each call builds and adds another frame. The Escape key follows
// showBack, so the keyboard can go back exactly when the chip is offered.
void DesktopAuthPage::placeInFrame(bool showBack, bool frameFooter) {
    escapeGoesBack_ = showBack;
    frame_ = new DesktopAuthLayout(formWidget(), showBack, frameFooter, this);
    connect(frame_, &DesktopAuthLayout::backRequested, this, [this] { nav_.pop(); });
    KvFormBuilder(this).add(frame_);
}

void DesktopAuthPage::setError(const QString& message) {
    error_ = message;
    if (banner_) banner_->showMessage(message);
}

void DesktopAuthPage::setBusy(bool busy) {
    busy_ = busy;
    for (KvTileButton* button : busyButtons_) setAuthButtonBusy(button, busy);
}

// Ends the busy state first, on success and failure alike, so the buttons work again either way. A
// null failure gives false, and the caller goes on. Otherwise the result is true, even if text
// returns nullopt; in that case no new message is set and an earlier one stays.
bool DesktopAuthPage::endRequest(std::exception_ptr failure, const std::function<std::optional<QString>(std::exception_ptr)>& text) {
    setBusy(false);
    if (!failure) return false;
    if (auto message = text(failure)) setError(*message);
    return true;
}

void DesktopAuthPage::open(const QString& location) const {
    nav_.push(location);
}

void DesktopAuthPage::go(const QString& location) const {
    nav_.go(location);
}

// A page that was built but never shown also reports isHidden(), so the attribute, which Qt sets
// on an explicit show or hide, tells the two cases apart.
bool DesktopAuthPage::leftByRouter() const { return testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden(); }

void DesktopAuthPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Only the first show moves the focus; on later shows the page leaves it alone. Without an
    // initial field the flag stays unset, so a field assigned later still gets its turn.
    if (focusedOnce_ || !initialFocus_) return;
    focusedOnce_ = true;
    // The first field takes the keyboard focus as the page opens (the window may become active later).
    initialFocus_->setFocus(Qt::OtherFocusReason);
}

// Escape arrives here only if the focused child left it unhandled, as Qt then passes key events up
// through the parents. Returning without calling the base class ends its journey.
void DesktopAuthPage::keyPressEvent(QKeyEvent* e) {
    if (escapeGoesBack_ && e->key() == Qt::Key_Escape) {
        nav_.pop();
        return;
    }
    KvWidget::keyPressEvent(e);
}

void addAuthHeading(QVBoxLayout* column, const QString& step, const QString& title, const QString& lead, AuthHeadingGaps gaps) {
    // The labels are created on the column's widget, so the column must already be installed on
    // one.
    QWidget* parent = column->parentWidget();
    auto* stepLabel = new KvLabel(step, authTextStyle(true, 10, 700, 1.8, std::nullopt, false), KvColor::inkSubtle, parent);
    stepLabel->setObjectName(QStringLiteral("authStep"));
    column->addWidget(stepLabel);
    column->addSpacing(gaps.afterStep);
    auto* titleLabel = KvLabel::wrapping(title, authTextStyle(false, 34, 900, -0.68, 1.0, false),
                                         KvColor::ink, parent);
    titleLabel->setObjectName(QStringLiteral("authTitle"));
    column->addWidget(titleLabel);
    // Without a lead, neither gaps.afterTitle nor gaps.after is added, so the caller has to supply
    // the space under the title.
    if (lead.isEmpty()) return;
    column->addSpacing(gaps.afterTitle);
    auto* leadLabel = KvLabel::wrapping(lead, authTextStyle(true, 12, std::nullopt, 0.4, gaps.leadHeight, false),
                                        KvColor::inkMuted, parent);
    leadLabel->setObjectName(QStringLiteral("authLead"));
    column->addWidget(leadLabel);
    column->addSpacing(gaps.after);
}

} // namespace kv
