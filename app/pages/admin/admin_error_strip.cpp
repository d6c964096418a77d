/*
 * Lays one wrapping label inside a padded box and lets an optional string drive both its text and
 * the strip's visibility.
 */
#include "app/pages/admin/admin_error_strip.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

AdminErrorStrip::AdminErrorStrip(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("adminErrorStrip"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 10);
    label_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::red);
    label_->setObjectName(QStringLiteral("adminErrorStripText"));
    label_->setReadableOn(KvColor::background);
    v->addWidget(label_);
    hide();
}

void AdminErrorStrip::setError(const std::optional<QString>& text) {
    label_->setText(text.value_or(QString()));
    // Visibility follows the presence of a value, not its length: an empty string still shows the
    // frame around an empty label, and only nullopt hides the strip.
    setVisible(text.has_value());
}

QString AdminErrorStrip::text() const { return label_->text(); }

void AdminErrorStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, QColor(Qt::transparent), tokens().red);
}

} // namespace kv
