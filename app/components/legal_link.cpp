/*
 * Draws a text link and opens its address in the browser when it is clicked. A click runs open(),
 * which spawns openLegalPage as a coroutine; a failure there ends in a snackbar that spells out
 * the address, as long as the link is still on screen.
 */
#include "app/components/legal_link.h"
#include "app/components/kv_desktop.h"
#include "platform/base/log_categories.h"

#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/utils/legal_pages.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace kv {

namespace legal_links {
QCoro::Task<void> openLegalPage(const QWidget* context, QString address) {
    // The widget can be destroyed while the coroutine waits, so it is tracked by a QPointer and
    // checked again afterwards. The address is taken by value for the same reason.
    QPointer<QWidget> alive(const_cast<QWidget*>(context));
    bool opened = false;
    try {
        QUrl url(address, QUrl::StrictMode);
        const std::shared_ptr<KvDesktop> desktop = desktopFor(context);
        opened = co_await desktop->openUrl(url);
    } catch (const std::exception& e) {
        // An exception is logged and leaves opened false, so it ends in the same message as a
        // plain refusal.
        qCDebug(kvApp).noquote() << QStringLiteral("Could not open ") + address + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    if (opened) co_return;
    if (alive && alive->isVisible())
        StandardSnackbarVariants::error(alive, QStringLiteral("Couldn't open the page. Go to ") + address + QStringLiteral(" in your browser."));
}
} // namespace legal_links

LegalLink::LegalLink(const QString& label, const QString& address, const TextStyle& style, double minHeight, QWidget* parent)
    : KvTapWidget(parent), label_(label), address_(address), style_(style), minHeight_(minHeight) {
    connect(this, &KvButtonBase::clicked, this, &LegalLink::open);
    setAccessibleName(label);
    setAccessibleDescription(QStringLiteral("Link"));
    trackHover(0);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LegalLink::sizeHint() const {
    const QSizeF s = KvText::measure(style_, label_, KvText::kUnbounded, {.textScale = textScale()});
    // Text 20 high needs 20 + 16 = 36, so a minimum of 48 wins; text 40 high gives 56. Rounding up
    // keeps the last glyph from being cut.
    return QSize(int(std::ceil(s.width())), int(std::ceil(std::max(minHeight_, s.height() + 16))));
}

void LegalLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TextStyle s = style_;
    // Links sit on the page: the accent, darkened or lightened as far as it needs to read there.
    if (!s.color) s.color = tokens().readable(tokens().accent, tokens().background);
    QFont f = s.font(textScale());
    KvText::draw(p, rect(), s, label_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    if (hovered() || hasFocus()) {
        const double lh = KvText::lineHeight(s, textScale());
        // The text is centred, so its line ends at (height + line height) / 2: for 48 and 14 that
        // is 31, and the underline fills 30 to 31.
        const double y = (height() + lh) / 2;
        p.fillRect(QRectF(0, y - 1, width(), 1), *s.color);
    }
}

void LegalLink::open() { spawn(legal_links::openLegalPage(this, address_), "LegalLink.open"); }

} // namespace kv
