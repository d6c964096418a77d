/*
 * Builds the About, Support and Metrics panels by placing titled sections into the column that the
 * base panel supplies. About and Support each walk a local table of rows, connect each row's tap
 * to the handler stored beside it, and keep the rows in a list for callers. Outside links end in
 * one coroutine that asks the desktop service to open the address, while the legal pages and the
 * FAQ take other routes. About first shows a placeholder version and replaces it once the event
 * loop runs. Metrics leaves its content to a separate body widget.
 */
#include "app/pages/profile/desktop/panels/help_panels.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/components/kv_two_column.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_form_builder.h"
#include "app/components/legal_link.h"
#include "app/config/help_paths.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/pages/profile/components/profile_glyphs.h"
#include "app/pages/profile/components/profile_link_row.h"
#include "app/pages/profile/metrics_preferences_body.h"
#include "app/providers/windows_update_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/legal_pages.h"
#include "app/utils/support_contacts.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QDate>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The logo fitted into a square framed by a strong line.
class AboutLogo : public KvWidget {
public:
    // The fixed size matters to the painting below, which takes all its measures from width() and
    // height().
    explicit AboutLogo(QWidget* parent) : KvWidget(parent) { setFixedSize(88, 88); }

protected:
    // The image is scaled to fit a square 12 smaller than the widget, which leaves at least 6 on
    // each side, and is then centred. A 200x100 image in the 88x88 widget becomes 76x38 and is
    // drawn at x = 6, y = 25.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Being static, the pixmap is loaded at the first paint and shared by later ones. It must
        // not move to namespace scope, because a QPixmap needs the running GUI application.
        static const QPixmap image(QStringLiteral(":/assets/images/logo.png"));
        // The half-pixel inset puts the outline on pixel centres, from 0.5 to 87.5, so that a thin
        // line stays sharp and is not cut at the widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        KvPaint::box(p, frame, 0, tokens().background, tokens().lineStrong);
        // A null pixmap has an empty size and nothing to draw, so then only the frame appears.
        if (!image.isNull()) {
            const QSize fitted = image.size().scaled(QSize(width() - 12, height() - 12), Qt::KeepAspectRatio);
            p.drawPixmap(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), image);
        }
    }
};

// Makes an empty widget whose vertical layout is installed by the form builder. Callers fetch that
// layout again with a static_cast to QVBoxLayout, so the builder has to keep installing that type.
QWidget* column(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    KvFormBuilder v(w, {}, spacing);
    return w;
}

// Inserts the widgets before the last item of the panel's content layout, which therefore stays
// last. With one item present, the first widget goes to index 0, a gap to 1, the second widget to
// 2, and the old item ends at 3. Gaps are put only between widgets of the same call.
void addSections(KvPanel* panel, std::initializer_list<QWidget*> widgets) {
    auto* col = static_cast<QVBoxLayout*>(panel->content()->layout());
    // The index is taken once and then advanced by hand for every gap and widget, so each
    // insertion has to increment it or the order breaks.
    int at = col->count() - 1;
    bool first = true;
    for (QWidget* w : widgets) {
        if (!first) col->insertSpacing(at++, 16);
        first = false;
        col->insertWidget(at++, w);
    }
}

} // namespace

// Splits at the first plus sign: "1.2.3+45" gives "1.2.3" and "45", and "1+2+3" gives "1" and
// "2+3". Without a plus sign the whole text is the version and the build number is empty.
PackageInfo PackageInfo::parse(const QString& text) {
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus < 0) return {text, QString()};
    return {text.left(plus), text.mid(plus + 1)};
}

// The address is taken by value because a coroutine keeps its own copy of such a parameter. A
// reference could dangle once the caller's string is gone and the coroutine resumes.
QCoro::Task<void> openPanelLink(const QWidget* context, QString url) {
    // The context is used only here, before the first suspension. The shared pointer then keeps
    // the desktop service alive until the opening has finished.
    const std::shared_ptr<KvDesktop> desktop = desktopFor(context);
    try {
        const QUrl address(url);
        co_await desktop->openUrl(address);
    } catch (const std::exception& e) {
        qCDebug(kvApp).noquote() << QStringLiteral("Could not open ") + url + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
}

AboutPanel::AboutPanel(QWidget* parent) : KvPanel(QStringLiteral("About"), QStringLiteral("Build info, links, and credits."), {}, parent) {
    setObjectName(QStringLiteral("AboutPanel"));
    // The column starts without a parent and gets one when it is handed to its section below.
    QWidget* app = column(nullptr, 10);
    auto* av = static_cast<QVBoxLayout*>(app->layout());
    av->addWidget(new AboutLogo(app), 0, Qt::AlignHCenter);
    auto* mark = new KvLabel(QStringLiteral("KORVANE"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 900, .letterSpacing = 2}),
                             KvColor::ink, app);
    mark->setReadableOn(KvColor::surface);
    av->addWidget(mark, 0, Qt::AlignHCenter);
    // The accent badge under the word mark.
    badge_ = new KvBadge(badgeText({}), KvBadgeTone::accent, KvBadgeSize::regular, false, app);
    badge_->setObjectName(QStringLiteral("versionBadge"));
    av->addWidget(badge_, 0, Qt::AlignHCenter);
    auto* line = new KvLabel(QStringLiteral("Professional sports performance tracking."), KvTheme::sansStyle({.fontSize = 13}),
                             KvColor::inkMuted, app);
    line->setAlignment(Qt::AlignHCenter);
    line->setReadableOn(KvColor::surface);
    av->addWidget(line, 0, Qt::AlignHCenter);

    QWidget* links = column(nullptr, 0);
    auto* lv = static_cast<QVBoxLayout*>(links->layout());
    // The link handlers hold a guarded pointer, which becomes null when the panel is destroyed,
    // where a plain pointer would dangle.
    QPointer<AboutPanel> self(this);
    struct Link {
        char32_t glyph;
        const char* label;
        std::function<void()> open;
    };
    const Link table[] = {
        {ProfileGlyphs::Sidebar::language, "Website", [self] { spawn(openPanelLink(self, legal_pages::siteAddress()), "AboutPanel._launchUrl"); }},
        {ProfileGlyphs::Sidebar::privacyTip, "Privacy Policy",
         [self] { if (self) spawn(legal_links::openLegalPage(self, legal_pages::privacyAddress()), "openLegalPage"); }},
        {MaterialIcons::description, "Terms & Conditions",
         [self] { if (self) spawn(legal_links::openLegalPage(self, legal_pages::termsAddress()), "openLegalPage"); }},
    };
    // The table ends with the constructor, but connect stores its own copy of each handler.
    for (const Link& l : table) {
        // The list is still empty for the first row, so dividers appear only between rows: three
        // links get two dividers. The row must therefore be appended after this test.
        if (!links_.isEmpty()) lv->addWidget(profileRowDivider(links));
        auto* row = profileLinkRow(KvIcon::material(l.glyph), QString::fromUtf8(l.label), QString(), false, links);
        connect(row, &KvButtonBase::tapped, this, l.open);
        links_ << row;
        lv->addWidget(row);
    }
    // The stretch takes up spare height, so the rows stay together at the top when the column
    // beside them is taller.
    lv->addStretch(1);

    credits_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    credits_->setObjectName(QStringLiteral("credits"));
    credits_->setReadableOn(KvColor::surface);
    // The year is read once, when the panel is built.
    credits_->setText(QString::number(QDate::currentDate().year()) + QStringLiteral(" Vesmark. All rights reserved."));
    addSections(this, {new KvTwoColumn(new KvSection(QStringLiteral("App"), app), new KvSection(QStringLiteral("Links"), links), 800, 16),
                       new KvSection(QStringLiteral("Credits"), credits_)});
    // The platform's package information, once.
    QTimer::singleShot(0, this, [this] { setPackageInfo(PackageInfo::parse(installedVersion())); });
}

// An empty version alone selects the dash, whatever the build number holds. Version "1.2.3" with
// build "45" reads "VERSION 1.2.3 (45)".
QString AboutPanel::badgeText(const PackageInfo& info) {
    if (info.version.isEmpty()) return QStringLiteral("VERSION \u2014");
    return QStringLiteral("VERSION ") + info.version + QStringLiteral(" (") + info.buildNumber + QStringLiteral(")");
}

QString AboutPanel::shownBadge() const { return badge_->text(); }
QString AboutPanel::credits() const { return credits_->text(); }

// Only the badge's text changes; the information itself is not kept. The constructor calls this
// through a zero timer tied to the panel, so the placeholder stays until the event loop runs, and
// nothing fires if the panel is destroyed first.
void AboutPanel::setPackageInfo(const PackageInfo& info) { badge_->setText(badgeText(info)); }

SupportPanel::SupportPanel(QWidget* parent) : KvPanel(QStringLiteral("Support"), QStringLiteral("Get help and find docs."), {}, parent) {
    setObjectName(QStringLiteral("SupportPanel"));
    const QString site = legal_pages::siteAddress();
    const QString mail = legal_pages::supportEmail();
    QPointer<SupportPanel> self(this);
    // Makes one tap handler per address. The address is captured by value, since the handlers run
    // long after the constructor's strings are gone.
    auto link = [self](QString url) { return [self, url] { spawn(openPanelLink(self, url), "SupportPanel._launchUrl"); }; };
    struct Entry {
        // Index into bodies and counts below: 0 is Contact, 1 is Resources.
        int section;
        char32_t glyph;
        QString title, subtitle;
        std::function<void()> open;
    };
    const Entry table[] = {
        {0, ProfileGlyphs::Sidebar::email, QStringLiteral("Email Support"), mail, link(QStringLiteral("mailto:") + mail)},
        {0, ProfileGlyphs::Sidebar::chatBubble, QStringLiteral("Live Chat"), QStringLiteral("Chat with our team"), link(site + QStringLiteral("/chat"))},
        {1, ProfileGlyphs::Sidebar::book, QStringLiteral("Documentation"), QStringLiteral("User guides and tutorials"), link(site + QStringLiteral("/docs"))},
        {1, ProfileGlyphs::Sidebar::helpOutline, QStringLiteral("FAQ"), QStringLiteral("Frequently asked questions"),
         [self] {
             // Without a navigator the tap does nothing.
             if (KvNavigator* nav = navigatorFor(self.data())) nav->push(paths::profileFaq());
         }},
        {1, ProfileGlyphs::Sidebar::playCircle, QStringLiteral("Video Tutorials"), QStringLiteral("Learn with video guides"),
         link(site + QStringLiteral("/tutorials"))},
    };
    QWidget* bodies[2] = {column(nullptr, 0), column(nullptr, 0)};
    int counts[2] = {0, 0};
    for (const Entry& e : table) {
        auto* v = static_cast<QVBoxLayout*>(bodies[e.section]->layout());
        // The counter is tested before it is raised, so the first row of each section sees 0 and
        // gets no divider. Contact's two rows get one divider, Resources' three rows get two.
        if (counts[e.section]++) v->addWidget(profileRowDivider(bodies[e.section]));
        auto* row = profileLinkRow(KvIcon::material(e.glyph), e.title, e.subtitle, true, bodies[e.section]);
        connect(row, &KvButtonBase::tapped, this, e.open);
        rows_ << row;
        v->addWidget(row);
    }
    for (QWidget* b : bodies) static_cast<QVBoxLayout*>(b->layout())->addStretch(1);
    columns_ = new KvTwoColumn(new KvSection(QStringLiteral("Contact"), bodies[0]), new KvSection(QStringLiteral("Resources"), bodies[1]), 800, 16);
    addSections(this, {columns_});
}

// The team editor is optional: a null result from defaultPanel leaves the panel with the visible
// metrics section alone.
MetricsPanel::MetricsPanel(ProviderContainer& container, QWidget* parent)
    : KvPanel(QStringLiteral("Metrics"),
              QStringLiteral("Choose which metrics are visible across sessions and exports. These defaults follow your account on every "
                             "device. A session can still override them from Configure metrics."),
              {}, parent) {
    setObjectName(QStringLiteral("MetricsPanel"));
    auto* body = new MetricsPreferencesBody(container, {}, MetricsPreferencesBody::Layout::embedded);
    addSections(this, {new KvSection(QStringLiteral("Visible metrics"), body)});
    // The team profile editor, where the application has one.
    if (QWidget* editor = MetricsPreferencesBody::defaultPanel(container)) addSections(this, {new KvSection(QStringLiteral("Team profile overrides"), editor)});
}

} // namespace kv
