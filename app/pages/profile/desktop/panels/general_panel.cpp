/*
 * Fills the panel with three sections: the photo, the personal details and the shortcuts.
 * Everything is built once in the constructor, and the name and e-mail rows are a snapshot of the
 * user passed in, with no update afterwards. Taps lead out of the panel, either to the photo menu
 * or to another page through the navigator.
 */
#include "app/pages/profile/desktop/panels/general_panel.h"
#include "app/components/kv_desktop.h"

#include "app/pages/profile/components/profile_glyphs.h"
#include "app/components/kv_action_tile.h"
#include "app/components/kv_info_row.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/profile/components/profile_avatar.h"
#include "app/pages/profile/components/profile_photo.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <tuple>
#include <QVBoxLayout>

namespace kv {

GeneralPanel::GeneralPanel(ProviderContainer& container, const UserModel& user, QWidget* parent)
    : KvPanel(QStringLiteral("General"), QStringLiteral("Your profile photo, identity and quick actions."), {}, parent) {
    setObjectName(QStringLiteral("GeneralPanel"));
    ProviderContainer* c = &container;
    // Shared by the avatar and the CHANGE PHOTO button, which differ only in the widget the menu
    // is anchored to. It captures the container's address, so the container must outlive both.
    auto openMenu = [c](QWidget* anchor) { openPhotoMenu(*c, anchor); };

    // This body and the two below are made without a parent; each is handed to a KvSection at the
    // end of the constructor.
    auto* photo = new QWidget;
    KvFormBuilder ph(KvFormBuilder::rowLayout(photo, {}, 16));
    avatar_ = new ProfileAvatar(container, 64, 26, 1, openMenu, true, photo);
    ph.add(avatar_, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(KvLabel::wrapping(QStringLiteral("A photo helps teammates recognise you across surfaces."),
                                      KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, photo));
    changePhoto_ = KvButton::secondary(QStringLiteral("CHANGE PHOTO"), KvIcon::material(ProfileGlyphs::camera), false, photo);
    connect(changePhoto_, &KvButtonBase::tapped, this, [this, openMenu] { openMenu(changePhoto_); });
    side->addWidget(changePhoto_, 0, Qt::AlignLeft);
    ph.add(side, 1);

    auto* personal = new QWidget;
    KvFormBuilder pv(personal);
    // A missing e-mail address gives an empty value, and the role is a fixed text that does not
    // come from the user.
    rows_ = {new KvInfoRow(QStringLiteral("Name"), user.fullName(), personal),
             new KvInfoRow(QStringLiteral("Email"), user.email.value_or(QString()), personal),
             new KvInfoRow(QStringLiteral("Role"), QStringLiteral("Coach"), personal)};
    for (KvInfoRow* r : rows_) pv.add(r);

    auto* actions = new QWidget;
    KvFormBuilder ah(KvFormBuilder::rowLayout(actions, {}, 8));
    struct Tile {
        const char* label;
        char32_t glyph;
        QString path;
    };
    // The position in this table is also the index in tiles_, whose order the header promises to
    // callers.
    const Tile tiles[] = {{"My Teams", MaterialIcons::groups, paths::teams()},
                          {"Sessions", MaterialIcons::calendarToday, paths::sessions()},
                          {"Players", MaterialIcons::people, paths::players()}};
    for (size_t i = 0; i < 3; ++i) {
        auto* t = new KvActionTile(QString::fromLatin1(tiles[i].label), KvIcon::material(tiles[i].glyph), actions);
        // The handler needs its own copy of the path, as the table goes away with the constructor.
        const QString path = tiles[i].path;
        connect(t, &KvActionTile::tapped, this, [this, path] {
            // The navigator is looked up at the tap, since the panel may not be placed inside one
            // while it is being built. If none is found, the tap does nothing.
            if (KvNavigator* nav = navigatorFor(this)) nav->go(path);
        });
        tiles_[i] = t;
        ah.add(t);
    }
    // Takes up the spare width, so the tiles stay together on the left.
    ah.stretch(1);

    // The full profile form (name, surname, date of birth, contact number) on its own page.
    editProfile_ = KvButton::secondary(QStringLiteral("EDIT PROFILE"), KvIcon::material(ProfileGlyphs::edit), true);
    editProfile_->setObjectName(QStringLiteral("editProfile"));
    connect(editProfile_, &KvButtonBase::tapped, this, [this] {
        if (KvNavigator* nav = navigatorFor(this)) nav->push(paths::profileEdit());
    });

    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // Sections go in before the column's last item, each using two positions, itself and the gap
    // below. With one item at the start, the sections land at 0, 2 and 4 and the last item ends up
    // at 6.
    int at = column->count() - 1;
    // Only the first element names the tuple type; the other two braced lists are converted to it.
    // A null third value means the section has no widget beside its title.
    for (auto [title, body, trailing] : {std::tuple<QString, QWidget*, QWidget*>{QStringLiteral("Profile Photo"), photo, nullptr},
                                         {QStringLiteral("Personal"), personal, editProfile_},
                                         {QStringLiteral("Quick Actions"), actions, nullptr}}) {
        column->insertWidget(at++, new KvSection(title, body, trailing, content()));
        column->insertSpacing(at++, 16);
    }
}

} // namespace kv
