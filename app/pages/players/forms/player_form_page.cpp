/*
 * Builds the frame of the full-screen player forms: an app bar, a centred form that scrolls, and
 * room below for pinned widgets. The form sits in a holder inside the scroll area; column_ fills
 * the form, while outer_ is the page's own layout, to which pinBottom appends. The banner, heading
 * and note helpers only create a widget under the form, and the caller places it;
 * addDetailSections places its own.
 */
#include "app/pages/players/forms/player_form_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_back_button.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/pages/players/forms/player_field_set.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kFormWidth = 720;

// A tinted box with an icon and a line of text.
class FormBanner : public KvWidget {
public:
    // The left margin of 46 clears the icon, whose area runs from 12 to 36, and leaves a gap of
    // 10.
    FormBanner(const QString& text, KvColor tone, char32_t glyph, QWidget* parent) : KvWidget(parent), tone_(tone), glyph_(glyph) {
        setObjectName(QStringLiteral("formBanner"));
        auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, this);
        // Must name the same colour that paintBody fills the box with, since the text is made
        // readable against it.
        l->setReadableOn(KvColor::raised);
        KvFormBuilder::rowLayout(this, QMargins(46, 12, 14, 12), 0, {{l}});
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor tone = t.color(tone_);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, tone);
        paintKvIcon(p, QRectF(12, 0, 24, height()), KvIcon::material(glyph_), 20, t.readable(tone, t.raised));
    }

private:
    KvColor tone_;
    char32_t glyph_;
};

} // namespace

// column_ is built on form_, so form_ has to stay declared before it in the class: members are
// initialised in that order.
PlayerFormPage::PlayerFormPage(const QString& title, QWidget* parent) : KvWidget(parent), form_(new QWidget), column_(form_, {}, 14) {
    auto* back = new BrutalistBackButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &BrutalistBackButton::tapped, this, [this] { goBack(); });
    auto* titleLabel = new KvLabel(title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink);
    titleLabel->setObjectName(QStringLiteral("formPageTitle"));
    bar_ = new AdaptiveAppBar({.title = titleLabel, .leading = back}, this);

    // The form column, centred and at most kFormWidth wide.
    auto* holder = new QWidget;
    // form_ was created without a parent; from here the holder owns it.
    form_->setParent(holder);
    form_->setObjectName(QStringLiteral("playerForm"));
    form_->setMaximumWidth(kFormWidth);
    // The form takes nearly all the width until it reaches its maximum, then the stretches share
    // the rest: 1000 inside the margins leaves 140 on each side.
    KvFormBuilder(holder).row(0, [&](KvFormBuilder& centre) { centre.stretch().add(form_, 100).stretch(); }, 0, QMargins(24, 20, 24, 28));
    scroll_ = new KvScrollArea(holder, Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("playerFormScroll"));
    KvFormBuilder page(this);
    page.add(bar_).add(scroll_, 1);
    // The builder is local, so the layout is kept for pinBottom.
    outer_ = page.column();
}

// Added without a stretch, so the bar keeps its own height and the scroll area takes the rest.
// Further bars stack below earlier ones.
void PlayerFormPage::pinBottom(QWidget* bar) { outer_->addWidget(bar); }

// Does nothing when the page is not inside a navigator.
void PlayerFormPage::goBack() {
    if (KvNavigator* n = navigatorFor(this)) n->back();
}

KvWidget* PlayerFormPage::banner(const QString& text, KvColor tone, char32_t glyph) { return new FormBanner(text, tone, glyph, form_); }

KvLabel* PlayerFormPage::heading(const QString& text) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, form_);
    l->setReadableOn(KvColor::background);
    return l;
}

KvLabel* PlayerFormPage::note(const QString& text) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, form_);
    l->setReadableOn(KvColor::background);
    return l;
}

// Appends at the current end of the column, so the call's position decides where the sections
// stand. Height and weight share a row equally and align at the top, so a message under one does
// not shift the other.
void PlayerFormPage::addDetailSections(PlayerFieldSet* fields) {
    column_.add(heading(QStringLiteral("Additional Information (Optional)")))
        .add(fields->school())
        .add(fields->club())
        .add(fields->idNumber())
        .add(heading(QStringLiteral("Physical Attributes (Optional)")))
        .add(note(QStringLiteral("Used for momentum calculations and analytics.")))
        .row({{fields->height(), 1, Qt::AlignTop}, {fields->weight(), 1, Qt::AlignTop}}, 14);
}

} // namespace kv
