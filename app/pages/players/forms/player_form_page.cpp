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

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kFormWidth = 720;

// A tinted box with an icon and a line of text.
class FormBanner : public KvWidget {
public:
    FormBanner(const QString& text, KvColor tone, char32_t glyph, QWidget* parent) : KvWidget(parent), tone_(tone), glyph_(glyph) {
        setObjectName(QStringLiteral("formBanner"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(46, 12, 14, 12);
        auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, this);
        l->setReadableOn(KvColor::raised);
        h->addWidget(l);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor tone = t.color(tone_);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, tone);
        paintKvIcon(p, QRectF(12, 0, 24, height()), KvIcon::material(glyph_), 20, t.readable(tone, t.raised));
    }

private:
    KvColor tone_;
    char32_t glyph_;
};

} // namespace

PlayerFormPage::PlayerFormPage(const QString& title, QWidget* parent) : KvWidget(parent) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    auto* back = new BrutalistBackButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &BrutalistBackButton::tapped, this, [this] { goBack(); });
    auto* titleLabel = new KvLabel(title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink);
    titleLabel->setObjectName(QStringLiteral("formPageTitle"));
    bar_ = new AdaptiveAppBar({.title = titleLabel, .leading = back}, this);
    outer_->addWidget(bar_);

    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 20, 24, 28);
    form_ = new QWidget(holder);
    form_->setObjectName(QStringLiteral("playerForm"));
    form_->setMaximumWidth(kFormWidth);
    column_ = new QVBoxLayout(form_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    centre->addStretch(1);
    centre->addWidget(form_, 100);
    centre->addStretch(1);
    scroll_ = new KvScrollArea(holder, Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("playerFormScroll"));
    outer_->addWidget(scroll_, 1);
}

void PlayerFormPage::pinBottom(QWidget* bar) { outer_->addWidget(bar); }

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

void PlayerFormPage::addDetailSections(PlayerFieldSet* fields) {
    QVBoxLayout* c = column_;
    c->addWidget(heading(QStringLiteral("Additional Information (Optional)")));
    c->addWidget(fields->school());
    c->addWidget(fields->club());
    c->addWidget(fields->idNumber());
    c->addWidget(heading(QStringLiteral("Physical Attributes (Optional)")));
    c->addWidget(note(QStringLiteral("Used for momentum calculations and analytics.")));
    auto* measures = new QHBoxLayout;
    measures->setSpacing(14);
    measures->addWidget(fields->height(), 1, Qt::AlignTop);
    measures->addWidget(fields->weight(), 1, Qt::AlignTop);
    c->addLayout(measures);
}

} // namespace kv
