/*
 * Draws the tinted boxes, texts and bullets that the import sheet is put together from. An
 * ImportTintBox blends one fill out of its look and the theme tokens, and that same fill serves
 * both the painting and the choice of readable colours for the labels registered with it. Those
 * label colours are set as fixed values, so they are worked out again when a label is registered,
 * when the box is shown and when the theme changes.
 */
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// The small coloured square of a bullet or a note.
class ImportSquare : public KvWidget {
public:
    ImportSquare(KvColor color, QWidget* parent) : KvWidget(parent), color_(color) { setFixedSize(8, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The square covers y 5 to 12 of the 16 px height, which puts it beside the middle of the
        // first text line when the row aligns it to the top.
        p.fillRect(QRectF(0, 5, 7, 7), tokens().color(color_));
    }

private:
    KvColor color_;
};

} // namespace

ImportTintBox::ImportTintBox(Look look, QWidget* parent) : KvWidget(parent), look_(look) {}

QColor ImportTintBox::fillColor() const {
    const KvTokens& t = tokens();
    if (!look_.tone) return t.surface;
    QColor tone = t.color(*look_.tone);
    const QColor base = t.surface;
    const double a = look_.fillOpacity;
    // Mixes each channel instead of painting with alpha, so the result is opaque and can be used
    // as a text background. With a surface channel of 1.0, a tone channel of 0.2 and an opacity of
    // 0.08 the result is 0.92 + 0.016 = 0.936.
    return QColor::fromRgbF(float(base.redF() * (1 - a) + tone.redF() * a), float(base.greenF() * (1 - a) + tone.greenF() * a),
                            float(base.blueF() * (1 - a) + tone.blueF() * a));
}

void ImportTintBox::paintBody(QPainter& p, const KvTokens& t) {
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Stays transparent for Border::none, and also for Border::tone when the look has no tone to
    // draw with.
    QColor border = Qt::transparent;
    if (look_.border == Look::Border::line) border = t.line;
    else if (look_.border == Look::Border::tone && look_.tone) border = withOpacity(t.color(*look_.tone), 0.5);
    KvPaint::box(p, r, look_.radius, fillColor(), border);
    if (look_.leftBar && look_.tone) p.fillRect(QRectF(0, 0, 3, height()), t.color(*look_.tone));
}

void ImportTintBox::keepReadable(KvLabel* label, KvColor tone) {
    readable_.emplace_back(label, tone);
    applyReadable();
}

void ImportTintBox::applyReadable() {
    const KvTokens& t = tokens();
    const QColor fill = fillColor();
    // The list holds QPointers, so a label deleted before the box reads as null here and is
    // skipped; its entry stays in the list.
    for (auto& [label, tone] : readable_)
        if (label) label->setFixedColor(t.readable(t.color(tone), fill));
}

void ImportTintBox::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    applyReadable();
}

void ImportTintBox::themeChanged() {
    applyReadable();
    update();
}

KvLabel* importText(const QString& text, double size, int weight, KvColor color, QWidget* parent, bool oneLine) {
    // A whole-pixel line height, so a wrapped label's height for its width and its minimum agree.
    const TextStyle style = KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .height = std::round(size * 1.4) / size});
    KvLabel* label = oneLine ? new KvLabel(text, style, color, parent) : KvLabel::wrapping(text, style, color, parent);
    if (oneLine) label->setEllipsis(true);
    return label;
}

KvLabel* importCaption(const QString& text, QWidget* parent) {
    return new KvLabel(text, KvTheme::sansStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.576}), KvColor::inkSubtle, parent);
}

QWidget* importBullet(const QString& text, KvColor square, const std::optional<QString>& reason, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new ImportSquare(square, w), 0, Qt::AlignTop);
    row->addWidget(importText(text, 12, 500, KvColor::ink, w), 1);
    v->addLayout(row);
    // Tests only whether a reason was given; an empty string still adds the second row.
    if (reason) {
        auto* indented = new QHBoxLayout;
        // The 8 px square plus the row's spacing of 8, so the reason starts exactly under the
        // text.
        indented->addSpacing(16);
        indented->addWidget(importText(*reason, 11, 400, KvColor::inkMuted, w), 1);
        v->addLayout(indented);
    }
    return w;
}

} // namespace kv
