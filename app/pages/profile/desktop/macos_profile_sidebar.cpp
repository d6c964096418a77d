/*
 * Builds the profile sidebar: a header with avatar, name and email above a scrolling list of
 * sections. buildSections supplies the entries as data, and the constructor turns each into a tile
 * whose tap either runs the entry's own action or reports its id through onSelect. A tap does not
 * move the highlight; the owner does that with setSelected. Tiles are found again by their object
 * name, and their order in tiles_ is also the order of the arrow and tab keys.
 */
#include "app/pages/profile/desktop/macos_profile_sidebar.h"
#include "app/components/kv_desktop.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/components/legal_link.h"
#include "app/components/sign_out_question.h"
#include "app/config/help_paths.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/pages/profile/components/account_action_dialog.h"
#include "app/pages/profile/components/profile_avatar.h"
#include "app/pages/profile/components/profile_glyphs.h"
#include "app/providers/sign_out.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/legal_pages.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// One entry: 34 high, icon and label; selected, destructive and hover looks. Its object name
// ends in the item's id.
KvTileButton* profileSidebarTile(const ProfileSidebarItem& item, QWidget* parent) {
    // Starts from a bare look because the painter below draws the whole tile: fill, side bar,
    // icon, text and focus ring.
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("sidebarEntry_") + item.id);
    b->setAccessibleName(item.label);
    b->setFixedHeight(34);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizeHint(QSize(200, 34));
    const bool destructive = item.destructive;
    const KvIcon glyph = item.icon;
    const QString label = item.label;
    // The painter is called long after this function has returned, so it captures copies of the
    // fields it needs instead of the item reference.
    b->setPainter([destructive, glyph, label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const double h = b.hoverValue();
        QColor ink = t.inkMuted, icon = t.inkMuted;
        int weight = 500;
        // Tested before the selected state, so a destructive entry keeps its red look even when it
        // is selected.
        if (destructive) {
            // Full strength: the red at 85 % is too faint to read on the sidebar.
            ink = icon = t.readable(t.red, mixColor(t.surface, t.red, 0.06 * h));
            // The hover value h scales the tint and the side bar together: at h = 0.5 the fill is
            // red at 3 % and the bar at half strength. The ink above is computed against that same
            // tint, so it stays readable during the fade.
            if (h > 0) p.fillRect(b.rect(), withOpacity(t.red, 0.06 * h));
            if (h > 0) p.fillRect(QRectF(0, 0, 2, b.height()), withOpacity(t.red, h));
        } else if (b.isSelected()) {
            // The selected look ignores the hover value, so the pointer changes nothing on the
            // current entry.
            ink = t.ink;
            icon = t.accent;
            weight = 700;
            p.fillRect(b.rect(), withOpacity(t.accent, 0.06));
            p.fillRect(QRectF(0, 0, 2, b.height()), t.accent);
        } else {
            // Text and icon move from muted to full ink as the page background fades in behind
            // them.
            ink = icon = mixColor(t.inkMuted, t.ink, h);
            if (h > 0) p.fillRect(b.rect(), withOpacity(t.background, h));
        }
        paintKvIcon(p, QRectF(14, 0, 18, b.height()), glyph, 16, icon);
        TextStyle s = KvTheme::sansStyle({.fontSize = 13, .fontWeight = weight});
        s.color = ink;
        // The text starts at 42, which is 10 after the icon box (14 to 32), and leaves 10 free on
        // the right: a tile 200 wide has 148 for the label before it is cut with an ellipsis.
        KvText::draw(p, QRectF(42, 0, b.width() - 52, b.height()), s, label,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = b.textScale()});
        // Drawn 1 inside the edges, since painting outside the widget's rectangle would be
        // clipped.
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 4, t.accent);
    });
    return b;
}

// A section label: the title in capitals and a thin rule after it.
class SidebarSectionLabel : public KvWidget {
public:
    // Only the painted text is in capitals; the accessible name keeps the title as written,
    // because screen readers may spell out capitals.
    SidebarSectionLabel(const QString& title, QWidget* parent) : KvWidget(parent), title_(title.toUpper()) {
        setFixedHeight(30);
        setAccessibleName(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        TextStyle s = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.2});
        // Computed against the surface colour because the label paints no background of its own
        // and the sidebar's surface shows through.
        s.color = t.readable(t.inkMuted, t.surface);
        const double w = KvText::measure(s, title_, KvText::kUnbounded, {.textScale = textScale()}).width();
        KvText::draw(p, QRectF(14, 12, w + 1, 16), s, title_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        // The rule starts 8 after the measured text and ends 14 before the right edge; text 60
        // wide puts its start at 82. Its height of 20 is the middle of the text box, which runs
        // from 12 to 28.
        KvPaint::hline(p, 14 + w + 8, width() - 14, 20, t.line);
    }

private:
    QString title_;
};

} // namespace

// The user is read only here, so a later change of name or email does not reach these labels.
// onSelect may be empty; entries without an action then do nothing when tapped.
MacOSProfileSidebar::MacOSProfileSidebar(ProviderContainer& container, const UserModel& user, const QString& selectedId, Select onSelect,
                                         QWidget* parent)
    : KvWidget(parent), container_(container), onSelect_(std::move(onSelect)), selected_(selectedId) {
    setObjectName(QStringLiteral("MacOSProfileSidebar"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget(this);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(14, 14, 14, 14);
    hh->setSpacing(10);
    hh->addWidget(new ProfileAvatar(container, 40, 0, 1.5, nullptr, false, header), 0, Qt::AlignVCenter);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = new KvLabel(displayName(user), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, header);
    name->setObjectName(QStringLiteral("sidebarUserName"));
    name->setEllipsis(true);
    name->setReadableOn(KvColor::surface);
    who->addWidget(name);
    // A missing and an empty email are treated alike: no label is added, and the name is centred
    // alone beside the avatar.
    const QString email = user.email.value_or(QString());
    if (!email.isEmpty()) {
        auto* mail = new KvLabel(email, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, header);
        mail->setObjectName(QStringLiteral("sidebarUserEmail"));
        mail->setEllipsis(true);
        mail->setReadableOn(KvColor::surface);
        who->addWidget(mail);
    }
    hh->addLayout(who, 1);
    v->addWidget(header);
    v->addWidget(new KvDivider(this));

    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 16);
    lv->setSpacing(0);
    sections_ = buildSections();
    for (const ProfileSidebarSection& section : sections_) {
        lv->addWidget(new SidebarSectionLabel(section.title, list));
        lv->addSpacing(4);
        for (const ProfileSidebarItem& item : section.items) {
            auto* tile = profileSidebarTile(item, list);
            tile->setSelected(item.id == selected_);
            // Sends the tile's key presses through eventFilter first, which is how the arrow keys
            // reach the sidebar.
            tile->installEventFilter(this);
            // The item is copied into the handler, so a tap does not depend on the loop variable
            // or on sections_. An entry with its own action does not call onSelect_.
            connect(tile, &KvButtonBase::tapped, this, [this, it = item] {
                if (it.action)
                    it.action();
                else if (onSelect_)
                    onSelect_(it.id);
            });
            tiles_ << tile;
            lv->addWidget(tile);
        }
    }
    lv->addStretch(1);
    // Chains neighbours across section borders, so Tab runs through the list from top to bottom.
    for (int i = 1; i < tiles_.size(); ++i) setTabOrder(tiles_[i - 1], tiles_[i]);
    auto* scroll = new KvScrollArea(list);
    scroll->setParent(this);
    v->addWidget(scroll, 1);
}

// Trimming covers a missing part on either side: a name without a surname loses its trailing
// space, and a surname alone its leading one. If both are missing or blank the result is "User".
QString MacOSProfileSidebar::displayName(const UserModel& user) {
    const QString full = (user.name.value_or(QString()) + QLatin1Char(' ') + user.surname.value_or(QString())).trimmed();
    return full.isEmpty() ? QStringLiteral("User") : full;
}

// An entry that ends after its icon opens a page through onSelect_; one with an action at the end
// handles the tap itself. The flag before the action selects the red destructive look and has to
// be written out, even as false, to reach the action. The ids are passed to onSelect_ and form the
// tile names, so they must stay unique and match what the owner expects.
QList<ProfileSidebarSection> MacOSProfileSidebar::buildSections() {
    // Actions are stored and run later, so they hold the sidebar weakly and the container by
    // pointer rather than capturing locals by reference.
    QPointer<MacOSProfileSidebar> self(this);
    ProviderContainer* c = &container_;
    auto m = [](char32_t glyph) { return KvIcon::material(glyph); };
    // Makes an action for one legal page. The address is copied into it when the list is built and
    // is not looked up again on a tap.
    auto legal = [self](QString address) {
        return [self, address] {
            if (self) spawn(legal_links::openLegalPage(self, address), "openLegalPage");
        };
    };
    namespace G = ProfileGlyphs::Sidebar;
    return {
        {QStringLiteral("General"),
         {{QStringLiteral("general"), QStringLiteral("General"), m(G::tune)},
          {QStringLiteral("appearance"), QStringLiteral("Appearance"), m(G::palette)}}},
        {QStringLiteral("Account"),
         {{QStringLiteral("account"), QStringLiteral("My Account"), m(ProfileGlyphs::person)},
          {QStringLiteral("team_access"), QStringLiteral("Team Access"), m(G::group)},
          {QStringLiteral("notifications"), QStringLiteral("Notifications"), m(MaterialIcons::notificationsNone)}}},
        {QStringLiteral("Preferences"),
         {{QStringLiteral("sports"), QStringLiteral("Preferred Sports"), m(G::sports)},
          {QStringLiteral("units"), QStringLiteral("Units"), m(ProfileGlyphs::ruler)},
          {QStringLiteral("metrics"), QStringLiteral("Metrics"), m(G::tune)}}},
        {QStringLiteral("Equipment"),
         {{QStringLiteral("pods"), QStringLiteral("Pods"), m(G::sensors), false, [self] {
               if (KvNavigator* nav = navigatorFor(self.data())) nav->push(podPaths::linkedPods());
           }}}},
        {QStringLiteral("Help"),
         {{QStringLiteral("about"), QStringLiteral("About"), m(MaterialIcons::infoOutline)},
          {QStringLiteral("glossary"), QStringLiteral("Metrics Glossary"), m(G::book)},
          {QStringLiteral("support"), QStringLiteral("Support"), m(G::help)},
          {QStringLiteral("privacy"), QStringLiteral("Privacy Policy"), m(G::privacyTip), false, legal(legal_pages::privacyAddress())},
          {QStringLiteral("terms"), QStringLiteral("Terms & Conditions"), m(MaterialIcons::description), false,
           legal(legal_pages::termsAddress())}}},
        {QStringLiteral("Security"),
         {{QStringLiteral("password"), QStringLiteral("Password"), m(ProfileGlyphs::lock)},
          {QStringLiteral("signout"), QStringLiteral("Sign Out"), m(G::logout), true, [self, c] {
               // Spawned because the tap handler cannot wait; the question and the sign-out go on
               // after it has returned.
               if (self) spawn(confirmProfileSignOut(self, c), "ProfileSidebar.signOut");
           }},
          {QStringLiteral("removeaccount"), QStringLiteral("Remove Account"), m(G::deleteForever), true, [self, c] {
               if (self) showRemoveAccountDialog(self, *c);
           }}}},
    };
}

// Finds a tile by the object name set in profileSidebarTile, so the prefix has to be the same
// there, here and in setSelected. An unknown id gives null.
KvButtonBase* MacOSProfileSidebar::tile(const QString& id) const {
    for (KvButtonBase* t : tiles_)
        if (t->objectName() == QStringLiteral("sidebarEntry_") + id) return t;
    return nullptr;
}

// Updates the highlight without calling onSelect_, so the owner can call it in answer to a
// selection. An id that matches no tile clears the highlight.
void MacOSProfileSidebar::setSelected(const QString& id) {
    selected_ = id;
    for (KvButtonBase* t : tiles_) {
        // The cast holds because tiles_ is filled only with the results of profileSidebarTile.
        static_cast<KvTileButton*>(t)->setSelected(t->objectName() == QStringLiteral("sidebarEntry_") + id);
    }
}

bool MacOSProfileSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // An object that is not one of the tiles gives -1 and falls through to the base class.
        const int at = tiles_.indexOf(static_cast<KvButtonBase*>(watched));
        if (at >= 0 && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            // The ends are clamped and do not wrap: with the 17 entries built above, Down on index
            // 16 stays at 16 and Up on 0 stays at 0.
            const int next = key == Qt::Key_Down ? std::min<int>(at + 1, tiles_.size() - 1) : std::max(at - 1, 0);
            // A keyboard focus reason, so that the move counts as coming from the keys and not
            // from a click.
            tiles_[next]->setFocus(Qt::TabFocusReason);
            // The key is consumed even at the ends, where the focus stays put, so it does not go
            // on to scroll the list.
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSProfileSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRectF(width() - 1, 0, 1, height()), tokens().line);
}

// Asks, signs out and then goes to the welcome screen. A refusal, or a page closed while the
// question was open, ends it before anything is signed out.
QCoro::Task<void> confirmProfileSignOut(QWidget* page, ProviderContainer* container) {
    QPointer<QWidget> self(page);
    const bool confirmed = co_await askSignOut(page);
    if (!confirmed || !self) co_return;
    // The navigator of the page, taken before the sign-out may replace it.
    KvNavigator* nav = navigatorFor(self.data());
    const bool signedOut = co_await signOutOrLog(*container);
    // After a failed sign-out the user stays on the current page.
    if (!signedOut) co_return;
    if (self) nav = navigatorFor(self.data());
    if (nav) nav->go(paths::welcome());
}

} // namespace kv
