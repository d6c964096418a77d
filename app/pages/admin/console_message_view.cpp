/*
 * Builds a column of glyph, wrapped text and an optional retry button once, in the constructor,
 * and puts it in a vertical scroll area that fills the widget. Nothing is rebuilt later: a tap on
 * the button is passed on as retryPressed, and text() reads the label back.
 */
#include "app/pages/admin/console_message_view.h"

#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/theme/kv/kv_theme.h"

#include <QVBoxLayout>

namespace kv {

ConsoleMessageView::ConsoleMessageView(const QString& glyph, const QString& text, std::optional<KvColor> tone, bool retry, QWidget* parent)
    : KvWidget(parent) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(10);
    // This stretch and its twin at the end share the spare height, which centres the message
    // vertically. When there is no spare height they shrink to nothing and the scroll area takes
    // over.
    v->addStretch(1);
    auto* glyphLabel = new KvLabel(glyph, KvTheme::sansStyle({.fontSize = 32}), tone.value_or(KvColor::inkSubtle));
    glyphLabel->setObjectName(QStringLiteral("messageGlyph"));
    glyphLabel->setReadableOn(KvColor::background);
    v->addWidget(glyphLabel, 0, Qt::AlignHCenter);
    text_ = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 12, .height = 1.5}), tone.value_or(KvColor::inkMuted));
    text_->setObjectName(QStringLiteral("messageText"));
    text_->setAlignment(Qt::AlignHCenter);
    text_->setReadableOn(KvColor::background);
    text_->setMaxTextWidth(520);
    v->addWidget(text_, 0, Qt::AlignHCenter);
    // Without a retry, retry_ stays null, so callers of retryButton() must allow for that.
    if (retry) {
        retry_ = KvButton::secondary(QStringLiteral("RETRY"));
        retry_->setObjectName(QStringLiteral("retryButton"));
        connect(retry_, &KvButtonBase::tapped, this, &ConsoleMessageView::retryPressed);
        v->addSpacing(4);
        v->addWidget(retry_, 0, Qt::AlignHCenter);
    }
    v->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new KvScrollArea(content, Qt::Vertical, this));
}

QString ConsoleMessageView::text() const { return text_->text(); }

} // namespace kv
