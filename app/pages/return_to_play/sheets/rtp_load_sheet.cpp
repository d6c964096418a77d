/*
 * Builds a sheet that takes a distance and a session type, and compares the distance with the
 * target of the player's current stage while the user types. Each change of the distance field
 * runs onLoadChanged(), which passes the text to the static analyse() and shows either a coloured
 * verdict, a note that there is no target, or neither. The verdict is advice only:
 * confirmPressed() parses the text again and applies its own, separate check before submitting.
 * Stage and baseline are copied at construction, so the target stays the same for the life of the
 * sheet.
 */
#include "app/pages/return_to_play/sheets/rtp_load_sheet.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// One of the three session types: an icon above its label, selected in the accent.
KvTileButton* rtpSessionTypeChip(const QString& label, char32_t icon, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint(QSize(100, 64));
    b->setMinimumSizeHint([](const KvTileButton&) { return QSize(60, 64); });
    // Label and icon are captured by value because the painter outlives this function. The state
    // is read from the button passed in, so each repaint reflects its current selection, hover and
    // focus.
    b->setPainter([label, icon](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // The inset is half of the 1.5 border used when selected, leaving room for a stroke
        // centred on the edge.
        const QRectF r = QRectF(b.rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // Selection is tested before hover, so hovering over a selected chip does not change its
        // fill.
        const QColor fill = b.isSelected() ? mixColor(t.background, t.accent, 0.12) : mixColor(t.background, t.surface, b.hovered() ? 1.0 : 0.6);
        KvPaint::box(p, r, 10, fill, b.isSelected() ? t.accent : t.lineStrong, b.isSelected() ? 1.5 : 1);
        if (b.keyboardFocused()) KvPaint::focusRing(p, r, 10, t.accent);
        const QColor content = b.isSelected() ? t.readable(t.accent, fill) : t.readable(t.inkMuted, fill);
        paintKvIcon(p, QRectF((b.width() - 22) / 2.0, 10, 22, 22), KvIcon::material(icon), 22, content);
        TextStyle s = KvTheme::sans(13, b.isSelected() ? 700 : 500);
        s.color = content;
        // Measuring and drawing have to use the same text scale, or the label would sit off
        // centre. A 50 wide label in a 100 wide chip starts at 25; one wider than the chip starts
        // at a negative x and overhangs both sides equally.
        const QSizeF size = KvText::measure(s, label, KvText::kUnbounded, {.textScale = b.textScale()});
        KvText::draw(p, QRectF((b.width() - size.width()) / 2, 36, size.width() + 1, size.height()), s, label, {.textScale = b.textScale()});
    });
    return b;
}

} // namespace

const QString& RTPLoadSheet::noTargetSentence() {
    static const QString s = QStringLiteral("No sessions in the 28 days before the injury, so there is no distance target to compare against.");
    return s;
}

// Depends only on its arguments and has three outcomes: unparsable text leaves shown unset, a
// number without a target sets shown alone, and a number with a target fills in every field. For
// 3500 against a target of 4000 the percentage is 87.5, which gives the "Within target range"
// message and the figure "88% of 4000m target".
RTPLoadSheet::Analysis RTPLoadSheet::analyse(const QString& distanceText, RTPStage stage, std::optional<double> baselineDistanceM) {
    Analysis a;
    bool ok = false;
    const double distance = distanceText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(distance)) return a;
    a.shown = true;
    const std::optional<double> target = rtpTargetLoadFor(stage, baselineDistanceM);
    if (!target) return a;
    a.hasTarget = true;
    // A target of zero would mean dividing by zero, so it becomes infinity. That falls into the
    // above 110 band and later selects the "No load planned" figure.
    a.percent = *target > 0 ? (distance / *target) * 100 : std::numeric_limits<double>::infinity();
    // The bands are below 80, 80 to 100, above 100 up to 110, and above 110; the last else is the
    // third of these. They use the unrounded value, so 4016 against 4000 is 100.4 and gets the
    // amber message although the figure reads 100%.
    if (a.percent < 80) {
        a.message = QStringLiteral("Below target - Safe progression");
        a.tone = KvColor::green;
        a.icon = RtpIcons::check;
    } else if (a.percent <= 100) {
        a.message = QStringLiteral("Within target range - Excellent");
        a.tone = KvColor::green;
        a.icon = RtpIcons::check;
    } else if (a.percent > 110) {
        a.message = QStringLiteral("Above target - Consider reducing load");
        a.tone = KvColor::red;
        a.icon = RtpIcons::error;
    } else {
        a.message = QStringLiteral("Slightly above target - Monitor closely");
        a.tone = KvColor::amber;
        a.icon = RtpIcons::warning;
    }
    // llround() has no defined result for infinity, so the finite check must come before the
    // conversion.
    a.figure = std::isfinite(a.percent)
                   ? QString::number(std::llround(a.percent)) + QStringLiteral("% of ") + QString::number(std::llround(*target)) + QStringLiteral("m target")
                   : QStringLiteral("No load planned");
    return a;
}

RTPLoadSheet::RTPLoadSheet(const ReturnToPlayProgression& progression, RtpLoadConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.75, parent), onConfirm_(std::move(onConfirm)), stage_(progression.currentStage), baseline_(progression.baselineDistanceM) {
    setObjectName(QStringLiteral("rtpLoadSheet"));
    setAccessibleName(QStringLiteral("Add Load Data"));
    auto* header = new QWidget(this);
    KvFormBuilder hv(header, {}, 10);
    hv.add(RtpSheetParts::title(QStringLiteral("Add Load Data"), header));
    // The share is a fraction. Rounding matters because a product can land just under a whole
    // number: 0.29 * 100 is slightly less than 29, and truncation would show 28.
    const QString chip = rtpGuideline(stage_, "name") + QStringLiteral(" • Target: ") + QString::number(std::llround(rtpTargetShare(stage_) * 100)) +
                         QStringLiteral("% load");
    hv.add(RtpSheetParts::toneChip(rtpStageIcon(stage_), chip, rtpStageColor(stage_), header), 0, Qt::AlignLeft);
    setHeader(header);

    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Total Distance"), QStringLiteral("Enter the total distance covered in meters"), b));
    distance_ = new RtpTextField({.hint = QStringLiteral("e.g., 3500"), .icon = RtpIcons::ruler, .suffix = QStringLiteral("meters"), .digitsOnly = true}, b);
    distance_->setObjectName(QStringLiteral("rtpLoadDistance"));
    distance_->editor()->setAccessibleName(QStringLiteral("Total Distance"));
    // onLoadChanged() uses the panel, figure, message and no-target label, which are created
    // further down, so the field's text must not be changed before they exist.
    connect(distance_, &RtpTextField::changed, this, &RTPLoadSheet::onLoadChanged);
    body()->addWidget(distance_);
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Session Type"), QStringLiteral("Select the type of session"), b));
    auto* selector = new QWidget(b);
    KvFormBuilder sr(KvFormBuilder::rowLayout(selector, {}, 10));
    // Each label serves as the painted text, the accessible name used for lookup, and the session
    // type passed to the callback, so rewording one also changes the value that is reported.
    const std::pair<const char*, char32_t> types[] = {{"Training", RtpIcons::dumbbell}, {"Match", RtpIcons::football}, {"Recovery", RtpIcons::lotus}};
    for (const auto& [label, icon] : types) {
        auto* c = rtpSessionTypeChip(QString::fromLatin1(label), icon, selector);
        const QString type = QString::fromLatin1(label);
        connect(c, &KvButtonBase::tapped, this, [this, type] { setSessionType(type); });
        types_ << c;
        sr.add(c, 1);
    }
    body()->addWidget(selector);

    // The green tone and check icon are only starting values; onLoadChanged() replaces them
    // whenever it shows the panel.
    panel_ = new RtpTintBox(KvColor::green, KvColor::background, b);
    panel_->setObjectName(QStringLiteral("rtpLoadAnalysis"));
    panel_->setBorder(true);
    KvFormBuilder pv(panel_, QMargins(14, 12, 14, 12), 6);
    figureRow_ = new QWidget(panel_);
    KvFormBuilder top(KvFormBuilder::rowLayout(figureRow_, {}, 8));
    panelIcon_ = new RtpIcon(RtpIcons::check, 18, KvColor::green, figureRow_);
    top.add(panelIcon_);
    auto* heading = new KvLabel(QStringLiteral("Load Analysis"), KvTheme::sans(14, 700, {}, 1.3), KvColor::ink, figureRow_);
    panel_->keepReadable(heading, KvColor::ink);
    top.add(heading, 1);
    figure_ = new KvLabel(QString(), KvTheme::sans(13, 700, {}, 1.3), KvColor::green, figureRow_);
    figure_->setObjectName(QStringLiteral("rtpLoadFigure"));
    top.add(figure_);
    pv.add(figureRow_);
    message_ = KvLabel::wrapping(QString(), KvTheme::sans(13, 500, {}, 1.35), KvColor::green, panel_);
    message_->setObjectName(QStringLiteral("rtpLoadMessage"));
    pv.add(message_);
    body()->addWidget(panel_);
    // Takes the place directly below the panel. onLoadChanged() shows at most one of the two,
    // since they require opposite values of hasTarget.
    noTarget_ = KvLabel::wrapping(noTargetSentence(), KvTheme::sans(13, 400, {}, 1.35), KvColor::inkMuted, b);
    noTarget_->setObjectName(QStringLiteral("rtpLoadNoTarget"));
    noTarget_->setReadableOn(KvColor::background);
    body()->addWidget(noTarget_);

    RtpTintBox* guide = RtpSheetParts::infoBox(KvColor::accent, RtpIcons::info, QStringLiteral("Load Tracking Guidelines"), b);
    RtpSheetParts::iconRow(RtpIcons::trendingUp, QStringLiteral("Gradually increase load each session"), KvColor::accent, guide);
    RtpSheetParts::iconRow(RtpIcons::warning, QStringLiteral("Stay within stage target load percentage"), KvColor::accent, guide);
    RtpSheetParts::iconRow(RtpIcons::showChart, QStringLiteral("Monitor for pain or discomfort patterns"), KvColor::accent, guide);
    body()->addWidget(guide);
    body()->addStretch(1);
    setConfirmButton(new RtpActionButton(QStringLiteral("Add Load Data"), RtpIcons::barChart, KvColor::accent), QStringLiteral("Adding Load..."));
    setFocusOrder(distance_->editor(), [this] {
        QList<QWidget*> chain{distance_->editor()};
        for (KvButtonBase* c : types_) chain << c;
        return chain;
    });
    // Runs after the chips exist so that the initial type is also marked on its chip. The call
    // after it settles the visibility of the panel and the no-target label for the initial text.
    setSessionType(sessionType_);
    onLoadChanged();
}

QCoro::Task<void> RTPLoadSheet::show(const QWidget* context, const ReturnToPlayProgression& progression, RtpLoadConfirm onConfirm) {
    // Copies of both arguments travel with the builder, so it can run after the caller's
    // references have gone.
    std::function<QWidget*()> build = [progression, onConfirm] { return new RTPLoadSheet(progression, onConfirm); };
    return present(context, std::move(build));
}

// Returns nullptr when no chip has exactly this label.
KvButtonBase* RTPLoadSheet::sessionTypeChip(const QString& label) const {
    for (KvButtonBase* c : types_)
        if (c->accessibleName() == label) return c;
    return nullptr;
}

void RTPLoadSheet::setSessionType(const QString& type) {
    sessionType_ = type;
    // Visiting every chip keeps the selection exclusive; a type that matches no label is still
    // stored but leaves all chips unselected. The cast holds because types_ is filled only with
    // the KvTileButtons from rtpSessionTypeChip().
    for (KvButtonBase* c : types_) static_cast<KvTileButton*>(c)->setSelected(c->accessibleName() == type);
}

void RTPLoadSheet::onLoadChanged() {
    const bool typed = !distance_->text().isEmpty();
    shown_ = analyse(distance_->text(), stage_, baseline_);
    const bool panel = typed && shown_.shown && shown_.hasTarget;
    panel_->setVisible(panel);
    noTarget_->setVisible(typed && shown_.shown && !shown_.hasTarget);
    // When the panel is hidden its old contents are left alone; they are overwritten below the
    // next time it is shown.
    if (!panel) return;
    panel_->setTone(shown_.tone);
    panelIcon_->setIcon(shown_.icon);
    panelIcon_->setTone(shown_.tone);
    figure_->setText(shown_.figure);
    message_->setText(shown_.message);
    // Both labels were created in green, so the tone of the current band has to be applied to them
    // along with the panel and icon.
    panel_->keepReadable(figure_, shown_.tone);
    panel_->keepReadable(message_, shown_.tone);
}

void RTPLoadSheet::confirmPressed() {
    const QString text = distance_->text().trimmed();
    if (text.isEmpty()) {
        StandardSnackbarVariants::error(this, QStringLiteral("Please enter load distance"));
        return;
    }
    bool ok = false;
    const double distance = text.toDouble(&ok);
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // numbers. Zero is therefore rejected here, although analyse() does produce a result for it.
    if (!ok || !(distance > 0)) {
        StandardSnackbarVariants::error(this, QStringLiteral("Please enter a valid distance"));
        return;
    }
    // Callback, distance and type are copied into the lambda, so a later change to the field or
    // the selection does not alter what is submitted.
    submit([onConfirm = onConfirm_, distance, type = sessionType_] { return onConfirm(distance, type); });
}

} // namespace kv
