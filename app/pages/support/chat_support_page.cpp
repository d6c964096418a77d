#include "app/pages/support/chat_support_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/legal_pages.h"
#include "app/utils/support_contacts.h"
#include "platform/base/task_guard.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

namespace {

// A whole-width card: tinted icon square, title, accent line, small muted line, forward arrow;
// the border takes the accent under the pointer.
KvTileButton* supportCard(const ChatSupport::Entry& e, QWidget* parent) {
    KvTileLook look = KvTileLooks::listRow();
    look.hoverFill.reset();
    look.hoverBorder = kvTone(KvColor::accent);
    look.blendHover = true;
    look.radius = 10;
    look.ringInset = 1;
    // These margins reserve room for what the painter below draws. The icon square ends at 16 + 44
    // = 60, so text starting at 72 keeps a gap of 12; the arrow begins 36 from the right edge, so
    // 44 leaves a gap of 8.
    look.padding = QMargins(72, 14, 44, 14);
    auto* card = new KvTileButton(look, parent);
    card->setObjectName(QStringLiteral("supportCard"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    card->setAccessibleName(e.title + QStringLiteral(". ") + e.second);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto add = [&](const QString& text, TextStyle style, KvColor role) {
        auto* l = new KvLabel(text, style, role, card);
        l->setEllipsis(true);
        l->setReadableOn(KvColor::surface);
        texts->addWidget(l);
    };
    add(e.title, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink);
    add(e.second, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::accent);
    add(e.third, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted);
    card->hostLayout<QHBoxLayout>()->addLayout(texts, 1);
    // The glyph is copied into the painter because the entry lives in a temporary list that is
    // gone by the time the card repaints.
    card->setPainter([glyph = e.glyph](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const QRectF square(16, (w.height() - 44) / 2.0, 44, 44);
        KvPaint::box(p, square, 10, withOpacity(t.accent, 0.10));
        paintKvIcon(p, square, KvIcon::material(glyph), 22, t.accent);
        paintKvIcon(p, QRectF(w.width() - 36, 0, 20, w.height()), KvIcon::material(0xe5c8), 18, t.inkMuted);
    });
    return card;
}

} // namespace

// Entries of one section must stay next to each other, since the page adds a heading at each
// change of section. The site is expected with a scheme and without a closing slash: QUrl finds no
// host without the scheme, and "/faq" is appended as it stands. Subjects are already
// percent-encoded because they go straight into the mailto query.
QList<ChatSupport::Entry> ChatSupport::entries(const QString& mail, const QString& site) {
    const QString host = QUrl(site).host();
    const QString mailto = QStringLiteral("mailto:") + mail;
    return {
        {"Contact Us", "Email Support", mail, "We typically respond within 24 hours", mailto, 0xe0be},
        {"Contact Us", "Business Inquiries", mail, "For partnerships and enterprise solutions", mailto + "?subject=Business%20Inquiry", 0xe0af},
        {"Contact Us", "Website", host, "Visit our website for more information", site, 0xe894},
        {"Resources", "FAQ", "Frequently Asked Questions", "Find answers to common questions", site + "/faq", 0xe8fd},
        {"Resources", "Documentation", "User Guides & Tutorials", "Learn how to use all features", site + "/docs", 0xea19},
        {"Feedback", "Feature Request", "Suggest new features", "Help us improve Korvane", mailto + "?subject=Feature%20Request", 0xe0f0},
        {"Feedback", "Report a Bug", "Found an issue?", "Help us fix problems quickly", mailto + "?subject=Bug%20Report", 0xe868},
    };
}

ChatSupport::ChatSupport(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("ChatSupport"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* title = new KvLabel(QStringLiteral("Support"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar({.title = title}, this));

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto* headline = new KvLabel(QStringLiteral("How can we help?"), KvTheme::sansStyle({.fontSize = 24, .fontWeight = 700}), KvColor::ink, body);
    headline->setReadableOn(KvColor::background);
    col->addWidget(headline);
    col->addSpacing(6);
    auto* intro = new KvLabel(QStringLiteral("Get in touch with our team for assistance"), KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, body);
    intro->setReadableOn(KvColor::background);
    col->addWidget(intro);
    // Starts empty so that the first entry gets a heading too. The seven entries give three
    // headings: before the first, the fourth and the sixth card.
    QString section;
    for (const Entry& e : entries(legal_pages::supportEmail(), legal_pages::siteAddress())) {
        if (e.section != section) {
            section = e.section;
            col->addSpacing(32);
            auto* head = new KvLabel(section, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, body);
            head->setReadableOn(KvColor::background);
            col->addWidget(head);
        }
        col->addSpacing(12);
        auto* card = supportCard(e, body);
        const QString url = e.url;
        // The slot cannot await, so the coroutine is handed to spawn. The URL is captured by value
        // because the entry does not outlive the loop.
        connect(card, &KvButtonBase::tapped, this, [this, url] { spawn(launchUrl(url), "ChatSupport._launchUrl"); });
        cards_ << card;
        col->addWidget(card);
    }
    col->addSpacing(32);
    footer_ = QStringLiteral("\u00a9 ") + QString::number(QDate::currentDate().year()) + QStringLiteral(" Vesmark. All rights reserved.");
    auto* foot = new KvLabel(footer_, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, body);
    foot->setObjectName(QStringLiteral("supportFooter"));
    foot->setReadableOn(KvColor::background);
    col->addWidget(foot, 0, Qt::AlignHCenter);
    col->addStretch(1);
    auto* scroll = new KvScrollArea(new KvTabletPageWidth(body, 720));
    scroll->setParent(this);
    v->addWidget(scroll, 1);
}

void ChatSupport::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

// The URL is taken by value so that it lives in the coroutine frame; a reference could dangle once
// the tap handler has returned at the first suspension.
QCoro::Task<void> ChatSupport::launchUrl(QString url) {
    // The page may be destroyed while the open request is pending. The pointer turns null in that
    // case, so it has to be checked after the await before any member or the widget itself is
    // used.
    QPointer<ChatSupport> self(this);
    bool opened = false;
    try {
        const std::shared_ptr<KvDesktop> desktop = desktopFor(this);
        const QUrl address(url);
        opened = co_await desktop->openUrl(address);
    } catch (const std::exception&) {
        // An exception from finding the desktop or from opening counts the same as a plain
        // refusal, so both end in the one message below.
        opened = false;
    }
    // Success needs no message, and a destroyed page has no place to show one.
    if (opened || !self) co_return;
    StandardSnackbarVariants::error(self, QStringLiteral("Couldn't open that link. Please contact ") + legal_pages::supportEmail() +
                                              QStringLiteral("."));
}

} // namespace kv
