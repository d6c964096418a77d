/*
 * Builds the about page once, in the constructor, as a scrolling column of cards under an app bar.
 * Small helpers make the card, the text labels, the icon titles and the folding header, so the
 * cards share one look. The installed version is parsed a single time and feeds both the top card
 * and the technical rows. Afterwards the one thing that changes is the technical card: a tap on
 * its header flips the hidden state of the details, and the chevron and technicalShown() are both
 * taken from that state.
 */
#include "app/pages/profile/pages/about_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/flavors.h"
#include "app/pages/profile/desktop/panels/help_panels.h"
#include "app/providers/windows_update_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// A rounded surface card.
class AboutCard : public KvWidget {
public:
    // The builder is a local that puts the layout on the card. column() casts that layout without
    // a check, so it has to remain a vertical box layout.
    explicit AboutCard(QWidget* parent = nullptr) : KvWidget(parent) {
        KvFormBuilder v(this, QMargins(20, 18, 20, 18), 10);
    }
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the outline on pixel centres and keeps it inside the widget: a
        // card 300 wide is drawn from 0.5 to 299.5.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface, tokens().line);
    }
};

// Makes a label for use on a card. Wrapping text gets a line height of 1.5, while single lines
// keep the style's default. The label is told that it sits on the surface colour, the same one
// AboutCard fills with, so it should not be reused on another background.
KvLabel* text(const QString& s, double size, int weight, KvColor role, bool wrap = false) {
    TextStyle style = KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .height = wrap ? std::optional<double>(1.5) : std::nullopt});
    KvLabel* l = wrap ? KvLabel::wrapping(s, style, role) : new KvLabel(s, style, role);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Puts an icon and a bold title in a row, with the title taking the remaining width. The row is
// created without a parent, so the caller has to add it to a layout, which then takes it over.
QWidget* titled(char32_t glyph, const QString& title, KvColor tone = KvColor::accent) {
    auto* w = new QWidget;
    KvFormBuilder h(KvFormBuilder::rowLayout(w, {}, 10));
    h.add(new KvIconView(KvIcon::material(glyph), 20, tone, w));
    h.add(text(title, 16, 700, KvColor::ink), 1);
    return w;
}

// The Technical Information header: a click folds the rows out or in.
struct AboutToggleParts {
    // The two are returned together because the tap handler needs the chevron as well as the
    // button.
    KvTileButton* toggle;
    KvIconView* chevron;
};

AboutToggleParts aboutToggle(QWidget* parent) {
    // The card around it is the look: the row paints nothing of its own.
    auto* toggle = new KvTileButton({.fill = {}, .border = {}, .focus = KvTileFocus::none, .padding = QMargins(0, 0, 0, 0)}, parent);
    toggle->setObjectName(QStringLiteral("technicalToggle"));
    // The visible title is a separate label inside the button, so the button is given a name of
    // its own for screen readers.
    toggle->setAccessibleName(QStringLiteral("Technical Information"));
    auto* h = toggle->hostLayout<QHBoxLayout>();
    h->addWidget(titled(MaterialIcons::settings, QStringLiteral("Technical Information")), 1);
    auto* chevron = new KvIconView(KvIcon::material(MaterialIcons::expandMore), 20, KvColor::inkMuted, toggle);
    h->addWidget(chevron);
    return {toggle, chevron};
}

// The closed state uses the same glyph that aboutToggle() starts with, so the header is right
// before the first tap.
void showAboutOpen(KvIconView* chevron, bool open) { chevron->setIcon(KvIcon::material(open ? 0xe5ce : MaterialIcons::expandMore)); }

} // namespace

AboutPage::AboutPage(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("AboutPage"));
    KvFormBuilder v(this);
    v.add(new AdaptiveAppBar({.title = new KvLabel(QStringLiteral("About"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink)},
                                    this));
    auto* body = new QWidget;
    // Caps the line length on wide windows; the row built at the end of the constructor shares out
    // the width left over.
    body->setMaximumWidth(720);
    KvFormBuilder col(body, QMargins(20, 24, 20, 32), 16);

    auto* hero = new AboutCard;
    hero->column()->addWidget(new KvIconView(KvIcon::material(0xea30), 40, KvColor::accent, hero), 0, Qt::AlignHCenter);
    hero->column()->addWidget(text(QStringLiteral("Korvane"), 24, 800, KvColor::ink), 0, Qt::AlignHCenter);
    hero->column()->addWidget(text(QStringLiteral("GPS Performance Tracking for Coaches"), 14, 400, KvColor::inkMuted), 0, Qt::AlignHCenter);
    // The installed version, as the sign-in page and the profile's about panel read it.
    const PackageInfo package = PackageInfo::parse(installedVersion());
    // A missing version shows a dash, even if a build number is present. Version 2.3.1 without a
    // build number shows as 2.3.1, and with build 45 as 2.3.1+45.
    const QString versionText = package.version.isEmpty() ? QStringLiteral("\u2014")
                                : package.buildNumber.isEmpty() ? package.version
                                                                : package.version + QLatin1Char('+') + package.buildNumber;
    auto* version = text(QStringLiteral("VERSION ") + versionText, 11, 800, KvColor::accent);
    version->setObjectName(QStringLiteral("aboutVersion"));
    hero->column()->addWidget(version, 0, Qt::AlignHCenter);
    col.add(hero);

    auto* about = new AboutCard;
    about->column()->addWidget(titled(MaterialIcons::info, QStringLiteral("About This App")));
    about->column()->addWidget(text(QStringLiteral("Korvane is a comprehensive sports performance tracking platform designed specifically for coaches. "
                                                   "Track your team's performance with advanced GPS analytics featuring 41 comprehensive metrics."),
                                    14, 400, KvColor::inkMuted, true));
    about->column()->addWidget(text(QStringLiteral("Manage teams, monitor player load, prevent injuries through ACWR tracking, and make data-driven "
                                                   "decisions with detailed performance analytics. All your session data is securely stored and "
                                                   "accessible anytime, anywhere."),
                                    14, 400, KvColor::inkMuted, true));
    col.add(about);

    auto* features = new AboutCard;
    features->column()->addWidget(titled(0xe838, QStringLiteral("Key Features")));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    const std::pair<char32_t, const char*> tiles[] = {{0xf092, "41 GPS Metrics"},    {0xf233, "Team Management"},   {0xe8e1, "Session Tracking"},
                                                      {0xe1d5, "Load Management"},   {MaterialIcons::warning, "Injury Prevention"},
                                                      {0xef3e, "Performance Analytics"}};
    int i = 0;
    for (const auto& [glyph, label] : tiles) {
        auto* tile = new QWidget;
        KvFormBuilder th(KvFormBuilder::rowLayout(tile, QMargins(0, 4, 0, 4), 10));
        th.add(new KvIconView(KvIcon::material(glyph), 20, KvColor::teal, tile));
        auto* l = text(QString::fromUtf8(label), 14, 600, KvColor::ink);
        // A long name is shortened in a narrow column instead of forcing the grid wider.
        l->setEllipsis(true);
        th.add(l, 1);
        // Fills two columns row by row: the fourth tile has i = 3 and lands in row 1, column 1.
        // The six tiles make three rows.
        grid->addWidget(tile, i / 2, i % 2);
        ++i;
    }
    features->column()->addLayout(grid);
    col.add(features);

    auto* maker = new AboutCard;
    maker->column()->addWidget(titled(0xe86f, QStringLiteral("Made by Vesmark")));
    maker->column()->addWidget(text(QStringLiteral("United Kingdom"), 14, 400, KvColor::inkMuted));
    // The year is read when the page is built, so a page left open over New Year keeps the old
    // one.
    maker->column()->addWidget(text(QStringLiteral("\u00a9 ") + QString::number(QDate::currentDate().year()) + QStringLiteral(" Vesmark. All rights reserved."),
                                    12, 400, KvColor::inkMuted));
    col.add(maker);

    auto* tech = new AboutCard;
    // The toggle is kept as a member for technicalToggle(); the chevron is needed just by the tap
    // handler below.
    auto [toggle, chevron] = aboutToggle(tech);
    toggle_ = toggle;
    tech->column()->addWidget(toggle);
    details_ = new QWidget(tech);
    KvFormBuilder dv(details_, QMargins(30, 4, 0, 0), 8);
    // The rows are kept as a member so that technicalRows() reports the very texts shown. Version
    // and build number stand apart here, each with its own dash when empty.
    rows_ = {{QStringLiteral("App Version"), package.version.isEmpty() ? QStringLiteral("\u2014") : package.version},
             {QStringLiteral("Build Number"), package.buildNumber.isEmpty() ? QStringLiteral("\u2014") : package.buildNumber},
             {QStringLiteral("Environment"), F::currentFlavor() == Flavor::prod ? QStringLiteral("Production") : QStringLiteral("Development")},
             {QStringLiteral("Platform"), QStringLiteral("Qt")}};
    for (const auto& [label, value] : rows_) {
        auto* row = new QHBoxLayout;
        row->addWidget(text(label, 14, 400, KvColor::inkMuted), 1);
        row->addWidget(text(value, 14, 600, KvColor::ink));
        dv.add(row);
    }
    // Folded away from the start, to match the closed chevron.
    details_->hide();
    tech->column()->addWidget(details_);
    // The chevron is a structured binding, which C++ before C++20 does not let a lambda capture
    // directly, so it is copied into a capture of the same name.
    connect(toggle, &KvButtonBase::tapped, this, [this, chevron = chevron] {
        // isHidden() tells whether the details were folded, whatever the state of the page.
        // isVisible() would also be false while the page itself is not on screen, and the flip
        // would go wrong.
        details_->setHidden(!details_->isHidden());
        showAboutOpen(chevron, !details_->isHidden());
    });
    col.add(tech);
    col.stretch(1);

    auto* centred = new QWidget;
    KvFormBuilder ch(KvFormBuilder::rowLayout(centred, {}, -1));
    ch.stretch(1);
    // The body outweighs the two side stretches 100 to 1 until it reaches its cap of 720. In a row
    // 1020 wide the remaining 300 is then split into about 150 on each side.
    ch.add(body, 100);
    ch.stretch(1);
    auto* scroll = new KvScrollArea(centred);
    scroll->setParent(this);
    // With the bar always present, folding the rows out cannot change the available width and
    // shift the cards sideways.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v.add(scroll, 1);
}

bool AboutPage::technicalShown() const { return !details_->isHidden(); }
QList<std::pair<QString, QString>> AboutPage::technicalRows() const { return rows_; }

void AboutPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

} // namespace kv
