/*
 * Builds the side panel that shows one template in full, with a fixed header, a scrolling body of
 * description, details and drills, and a footer of action buttons. The constructor creates the
 * child widgets from its copy of the template and also records the shown details and drills as
 * text. Most pieces paint themselves, and the colour helpers at the top give them one shared idea
 * of the surface behind them, on which the contrast of their text depends. The activity label,
 * colour and chip functions at the end serve the template cards as well. Button taps leave the
 * panel as its own signals.
 */
#include "app/pages/templates/desktop/components/macos_template_preview_panel.h"

#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/templates/desktop/components/template_library_button.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

QColor previewBorder(const QWidget* w) {
    return KvLook::of(w).stroke;
}

// Blends a translucent fill into an opaque colour. Black at 0.02 over white gives 0.98 in each
// channel, the raised fill of the light theme.
QColor previewOver(const QColor& under, const QColor& fill) {
    const double a = fill.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + fill.redF() * a, under.greenF() * (1 - a) + fill.greenF() * a,
                            under.blueF() * (1 - a) + fill.blueF() * a);
}

// The colour the panel's paintEvent() fills with. Widgets lying directly on the panel choose their
// text colours against it, so the two must stay the same.
QColor previewSurface(const KvTokens& t) { return t.isDark() ? previewOver(t.surface, withOpacity(Qt::white, 0.02)) : QColor(Qt::white); }

// The faint tint of the raised parts: white in the dark theme, black in the light one.
QColor previewTint(const KvTokens& t) { return t.isDark() ? withOpacity(Qt::white, 0.03) : withOpacity(Qt::black, 0.02); }

// The raised parts' fill: the tint over the panel's surface.
QColor previewRaised(const KvTokens& t) { return previewOver(previewSurface(t), previewTint(t)); }

// Used both to measure the chip and to draw its text; with two different styles the label would no
// longer fit its box.
TextStyle previewChipStyle() { return KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600}); }

// The header: activity chip and badges, then the name.
class PreviewHeader : public KvWidget {
public:
    // The height holds the fixed rows painted below: the chip from 12 to 32 and the name from 40
    // to 68, with 10 beneath.
    PreviewHeader(const SessionTemplateModel& t, QWidget* parent) : KvWidget(parent), template_(t) {
        setFixedHeight(78);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor bg = previewRaised(t);
        p.fillRect(rect(), bg);
        const double line = KvLook::of(this).strokeWidth;
        // The border is a strip within the header's own height, so it needs no room in the layout.
        p.fillRect(QRectF(0, height() - line, width(), line), previewBorder(this));
        paintTemplateActivityChip(p, tokens(), textScale(), QPointF(12, 12), template_.activity, false, bg);
        // The right edge for the next badge; it moves left as badges are drawn.
        double right = width() - 12;
        auto badge = [&](const QString& label, const QColor& color) {
            TextStyle s = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 500});
            // The text colour is adjusted to be legible on the header, while the outline keeps the
            // given colour at half strength.
            s.color = t.readable(color, bg);
            // The label's width with 6 on either side. At 13 from the top and 18 high, the badge
            // shares its middle line, 22, with the activity chip.
            const double w = KvText::measure(s, label, KvText::kUnbounded, {.textScale = textScale()}).width() + 12;
            const QRectF r(right - w, 13, w, 18);
            KvPaint::box(p, r, 4, Qt::transparent, withOpacity(color, 0.5), 1);
            KvText::draw(p, r, s, label, {.alignment = Qt::AlignCenter, .textScale = textScale()});
            right -= w + 6;
        };
        // Drawn from the right: "Public" is the last badge.
        if (template_.isPublic) badge(QStringLiteral("Public"), t.accent);
        // Without a "Public" badge this one takes the place at the right edge.
        if (template_.isSystemTemplate) badge(QStringLiteral("System"), t.inkMuted);
        TextStyle name = KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600});
        name.color = t.ink;
        // The name has a line of its own over the full width less the margins, and ends in an
        // ellipsis if it is longer.
        KvText::draw(p, QRectF(12, 40, width() - 24, 28), name, template_.name,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }

private:
    SessionTemplateModel template_;
};

// One row of the details box: icon, label, value at the right.
class PreviewDetailRow : public KvWidget {
public:
    // The label also becomes the object name, by which a row can be found among the panel's
    // children.
    PreviewDetailRow(KvIcon icon, const QString& label, const QString& value, QWidget* parent)
        : KvWidget(parent), icon_(icon), label_(label), value_(value) {
        setObjectName(label);
        setFixedHeight(20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // Not painted here: the tint box behind the row already shows this colour. It is needed to
        // pick legible inks.
        const QColor bg = previewRaised(t);
        paintKvIcon(p, QRectF(0, 0, 16, height()), icon_, 14, t.readable(t.inkMuted, bg, 3));
        TextStyle s = KvTheme::sansStyle({.fontSize = KvLook::of(this).controlText});
        s.color = t.readable(t.inkMuted, bg);
        KvText::draw(p, QRectF(24, 0, width() / 2.0, height()), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        s.color = t.ink;
        // The value has the right half to itself and is shortened there, so a long one does not
        // run over the label.
        KvText::draw(p, QRectF(width() / 2.0, 0, width() / 2.0, height()), s, value_,
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }

private:
    KvIcon icon_;
    QString label_, value_;
};

// The tinted box behind the detail rows, and the drill items' box.
class PreviewTintBox : public KvWidget {
public:
    PreviewTintBox(bool bordered, QWidget* parent) : KvWidget(parent), bordered_(bordered) {}

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Paints the bare translucent tint and lets the panel's surface show through, which adds
        // up to the colour previewRaised() computes. On another background the rows' contrast
        // would be worked out against the wrong colour.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, previewTint(t),
                     bordered_ ? previewBorder(this) : QColor(Qt::transparent), KvLook::of(this).strokeWidth);
    }

private:
    bool bordered_;
};

// One drill: its position tile, name and planned minutes.
class PreviewDrillItem : public KvWidget {
public:
    // The position counts from 1 and appears both in the tile and in the object name, such as
    // "drill1".
    PreviewDrillItem(int position, const TemplateDrillModel& drill, QWidget* parent)
        : KvWidget(parent), position_(position), drill_(drill) {
        setObjectName(QStringLiteral("drill") + QString::number(position));
        setFixedHeight(36);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor bg = previewRaised(t);
        // Uses the opaque blend instead of the tint, so the item looks the same whatever lies
        // behind it.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, bg, previewBorder(this), KvLook::of(this).strokeWidth);
        const QRectF tile(8, (height() - 20) / 2.0, 20, 20);
        // The number's contrast is taken against this blend of accent and item fill, so it has to
        // be an opaque colour.
        const QColor tileFill = previewOver(bg, withOpacity(t.accent, 0.15));
        KvPaint::box(p, tile, 4, tileFill);
        TextStyle n = KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600});
        n.color = t.readable(t.accent, tileFill);
        KvText::draw(p, tile, n, QString::number(position_), {.alignment = Qt::AlignCenter, .textScale = textScale()});
        TextStyle m = KvTheme::sansStyle({.fontSize = 11});
        m.color = t.readable(t.inkMuted, bg);
        const QString minutes = QString::number(drill_.plannedDurationMinutes) + QStringLiteral("m");
        // Measured before the name is drawn, because the name gets the width that the minutes
        // leave. The extra 2 keeps rounding from cutting the text.
        const double mw = KvText::measure(m, minutes, KvText::kUnbounded, {.textScale = textScale()}).width() + 2;
        KvText::draw(p, QRectF(width() - 8 - mw, 0, mw, height()), m, minutes, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = textScale()});
        TextStyle s = KvTheme::sansStyle({.fontSize = KvLook::of(this).controlText, .fontWeight = 600});
        s.color = t.ink;
        // Starts 8 after the tile and ends 8 before the minutes. In an item 300 wide with mw at
        // 20, the name runs from 36 to 264 and the minutes from 272 to 292.
        KvText::draw(p, QRectF(36, 0, width() - 52 - mw, height()), s, drill_.name,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    }

private:
    int position_;
    TemplateDrillModel drill_;
};

// "No drills defined" under a faint document icon.
class PreviewNoDrills : public KvWidget {
public:
    // Room for the icon from 8 to 44 and the text from 50 to 74.
    explicit PreviewNoDrills(QWidget* parent) : KvWidget(parent) { setFixedHeight(84); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // This notice lies on the panel itself, not on a raised box, hence the plain surface for
        // the contrast.
        paintKvIcon(p, QRectF(0, 8, width(), 36), DesktopIcons::document(), 32, t.readable(t.inkSubtle, previewSurface(t), 3.0));
        TextStyle s = KvTheme::sansStyle({.fontSize = KvLook::of(this).controlText});
        s.color = t.readable(t.inkMuted, previewSurface(t));
        KvText::draw(p, QRectF(0, 50, width(), 24), s, QStringLiteral("No drills defined"), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
};

// The footer's tinted band with its top border.
class PreviewFooter : public KvWidget {
public:
    // Sets no height of its own: the layout of buttons placed in it decides.
    explicit PreviewFooter(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), previewRaised(t));
        // The line lies within the 12 margin that the button layout keeps, so no button covers it.
        p.fillRect(QRectF(0, 0, width(), KvLook::of(this).strokeWidth), previewBorder(this));
    }

private:
};

} // namespace

// Compares without regard to case and has two outcomes: whatever is not "training", an empty text
// included, reads as "Match".
QString templateActivityLabel(const QString& activity) {
    return activity.toLower() == QLatin1String("training") ? QStringLiteral("Training") : QStringLiteral("Match");
}

// Makes the same test as the label, and the chip's icon repeats it; a third kind of activity would
// have to be added in all three places.
QColor templateActivityColor(const QString& activity) {
    return activity.toLower() == QLatin1String("training") ? argb(0xFF69F0AE) : argb(0xFFFF9800);
}

// Changes the first letter and leaves the rest alone: "rugby union" becomes "Rugby union".
QString templateCapitalized(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

// The text with 8 on either side, plus 16 for an icon of 12 and its gap of 4. A label 40 wide
// makes a chip of 56, or 72 with the icon.
QSizeF templateActivityChipSize(double textScale, const QString& activity, bool withIcon) {
    const double w = KvText::measure(previewChipStyle(), templateActivityLabel(activity), KvText::kUnbounded, {.textScale = textScale}).width();
    return QSizeF(w + 16 + (withIcon ? 16 : 0), 20);
}

// The caller passes in the opaque colour beneath the chip, since the fill is blended with it here
// and the ink is then chosen against that blend. A wrong colour shows as a patch and can spoil the
// contrast.
void paintTemplateActivityChip(QPainter& p, const KvTokens& t, double textScale, QPointF topLeft, const QString& activity, bool withIcon, const QColor& under) {
    const QColor color = templateActivityColor(activity);
    const QSizeF size = templateActivityChipSize(textScale, activity, withIcon);
    const QRectF r(topLeft, size);
    const QColor fill = previewOver(under, withOpacity(color, 0.15));
    KvPaint::box(p, r, 4, fill);
    const QColor ink = t.readable(color, fill);
    double x = r.left() + 8;
    if (withIcon) {
        const bool training = activity.toLower() == QLatin1String("training");
        paintKvIcon(p, QRectF(x, r.top(), 12, r.height()), training ? DesktopIcons::fitness() : DesktopIcons::sportscourt(), 12, ink);
        // The icon's 12 and the gap of 4, the same 16 that the size function adds.
        x += 16;
    }
    TextStyle s = previewChipStyle();
    s.color = ink;
    // The box runs to the chip's right edge, not to the end of the text, so the padding there
    // takes up small differences in measuring.
    KvText::draw(p, QRectF(x, r.top(), r.right() - x, r.height()), s, templateActivityLabel(activity),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale});
}

// The content is fixed at this point: the children get their texts and values while they are
// created, in the order they appear from top to bottom.
MacOSTemplatePreviewPanel::MacOSTemplatePreviewPanel(const SessionTemplateModel& sessionTemplate, QWidget* parent)
    : KvWidget(parent), template_(sessionTemplate) {
    setObjectName(QStringLiteral("MacOSTemplatePreviewPanel"));
    auto* v = new QVBoxLayout(this);
    // Leaves the first column of pixels free, where paintEvent() draws the left border that the
    // children would otherwise cover.
    v->setContentsMargins(1, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new PreviewHeader(template_, this));

    // Has no parent yet; it is handed to the scroll area once it is filled.
    auto* body = new QWidget;
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(12, 12, 12, 12);
    bv->setSpacing(0);
    // The spacing belongs to the condition too, so a template without a description starts with
    // the details and no gap.
    if (template_.description && !template_.description->isEmpty()) {
        auto* d = KvLabel::wrapping(*template_.description, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::inkMuted, body);
        d->setObjectName(QStringLiteral("templateDescription"));
        d->setReadableOn(KvColor::surface);
        bv->addWidget(d);
        bv->addSpacing(12);
    }
    // A missing list is treated as an empty one, which gives a count of 0 and the notice in place
    // of the items.
    const std::vector<TemplateDrillModel> drills = template_.templateDrills.value_or(std::vector<TemplateDrillModel>{});
    // The order of these entries is the order of the rows. The labels also serve as keys for the
    // icons in the loop below.
    details_.push_back({QStringLiteral("Sport"), templateCapitalized(template_.sport)});
    details_.push_back({QStringLiteral("Drills"), QString::number(drills.size())});
    if (template_.expectedDurationMinutes)
        details_.push_back({QStringLiteral("Duration"), QString::number(*template_.expectedDurationMinutes) + QStringLiteral(" min")});
    // A total of 0 gets no row, whereas the planned duration above depends on being present, not
    // on its value.
    if (template_.totalDrillDuration() > 0)
        details_.push_back({QStringLiteral("Total Drill Time"), QString::number(template_.totalDrillDuration()) + QStringLiteral(" min")});
    if (template_.createdAt) {
        details_.push_back({QStringLiteral("Created"), formatDate(*template_.createdAt, DateForm::shortForm)});
    }
    auto* grid = new PreviewTintBox(false, body);
    auto* gv = new QVBoxLayout(grid);
    gv->setContentsMargins(12, 10, 12, 10);
    gv->setSpacing(8);
    for (const auto& [label, value] : details_) {
        // The default, which "Sport" relies on. A label that is renamed above but not in these
        // comparisons falls back to this icon without notice.
        KvIcon icon = DesktopIcons::sportscourt();
        if (label == QLatin1String("Drills")) icon = DesktopIcons::listBullet();
        else if (label == QLatin1String("Duration")) icon = DesktopIcons::clock();
        else if (label == QLatin1String("Total Drill Time")) icon = DesktopIcons::timer();
        else if (label == QLatin1String("Created")) icon = DesktopIcons::calendar();
        gv->addWidget(new PreviewDetailRow(icon, label, value, grid));
    }
    bv->addWidget(grid);
    bv->addSpacing(16);
    if (drills.empty()) {
        bv->addWidget(new PreviewNoDrills(body));
        // Records the notice as the single entry, so drills_ holds what the panel shows in this
        // case as well.
        drills_ << QStringLiteral("No drills defined");
    } else {
        auto* caption = new KvLabel(QStringLiteral("DRILLS"), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.5}),
                                    KvColor::inkMuted, body);
        caption->setReadableOn(KvColor::surface);
        bv->addWidget(caption);
        bv->addSpacing(8);
        for (size_t i = 0; i < drills.size(); ++i) {
            bv->addWidget(new PreviewDrillItem(int(i) + 1, drills[i], body));
            // The text form of the painted item, numbered alike, for example "1. Passing 10m".
            drills_ << QString::number(i + 1) + QStringLiteral(". ") + drills[i].name + QStringLiteral(" ") +
                           QString::number(drills[i].plannedDurationMinutes) + QStringLiteral("m");
            // Spacing goes between items and not after the last one.
            if (i + 1 < drills.size()) bv->addSpacing(8);
        }
    }
    // Takes the spare height of a short template, so that the content stays at the top.
    bv->addStretch(1);
    auto* scroll = new KvScrollArea(body, Qt::Vertical, this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the body are both left unfilled to let the panel's surface show through;
    // the text colours in the body are chosen for that surface.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    // The stretch gives the body the height left over by header and footer, so the buttons stay in
    // view while the content scrolls.
    v->addWidget(scroll, 1);

    auto* footer = new PreviewFooter(this);
    auto* fv = new QVBoxLayout(footer);
    fv->setContentsMargins(12, 12, 12, 12);
    fv->setSpacing(8);
    use_ = templateLibraryButton(TemplateButtonKind::primary, QStringLiteral("Use Template"), DesktopIcons::play(), footer);
    use_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tap is passed on as the panel's own signal; what using a template means is up to the
    // receiver.
    connect(use_, &KvButtonBase::tapped, this, &MacOSTemplatePreviewPanel::useTapped);
    fv->addWidget(use_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // System templates can be used and duplicated but not edited or deleted. In that case edit_
    // and delete_ are not assigned here, so code that touches them has to allow for it.
    const bool editable = !template_.isSystemTemplate;
    if (editable) {
        edit_ = templateLibraryButton(TemplateButtonKind::secondary, QStringLiteral("Edit"), DesktopIcons::edit(), footer);
        edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(edit_, &KvButtonBase::tapped, this, &MacOSTemplatePreviewPanel::editTapped);
        row->addWidget(edit_, 1);
    }
    duplicate_ = templateLibraryButton(TemplateButtonKind::secondary, QStringLiteral("Duplicate"), DesktopIcons::copy(), footer);
    duplicate_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(duplicate_, &KvButtonBase::tapped, this, &MacOSTemplatePreviewPanel::duplicateTapped);
    // Has the same stretch as the edit button, so the two share the row equally; for a system
    // template this one fills it alone.
    row->addWidget(duplicate_, 1);
    if (editable) {
        delete_ = templateLibraryButton(TemplateButtonKind::destructive, QString(), DesktopIcons::delete_(), footer);
        // The button has no text, so its name for lookup, for screen readers and for the pointer
        // has to be set by hand.
        delete_->setObjectName(QStringLiteral("Delete"));
        delete_->setAccessibleName(QStringLiteral("Delete"));
        delete_->setToolTip(QStringLiteral("Delete"));
        connect(delete_, &KvButtonBase::tapped, this, &MacOSTemplatePreviewPanel::deleteTapped);
        // Added without stretch, so it does not take a share of the width that the labelled
        // buttons divide.
        row->addWidget(delete_);
    }
    fv->addLayout(row);
    v->addWidget(footer);
}

// Lists the header's badges as they read from left to right, the reverse of the order in which
// they are painted.
QStringList MacOSTemplatePreviewPanel::badges() const {
    QStringList out;
    if (template_.isSystemTemplate) out << QStringLiteral("System");
    if (template_.isPublic) out << QStringLiteral("Public");
    return out;
}

// Paints beneath the children: the surface that the unfilled scroll area reveals, and the left
// border in the margin the layout keeps free.
void MacOSTemplatePreviewPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), previewSurface(t));
    p.fillRect(QRectF(0, 0, KvLook::of(this).strokeWidth, height()), previewBorder(this));
}

} // namespace kv
