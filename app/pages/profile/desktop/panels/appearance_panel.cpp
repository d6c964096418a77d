/*
 * Builds the theme chooser and, when the developer settings are on, a second chooser for the
 * desktop style. Control runs in a circle: a tap only writes the choice to a provider, the
 * provider's change calls sync(), and sync() reads the current values back and marks the matching
 * tile. A change made elsewhere in the app therefore shows up here in the same way as a tap. The
 * order in which the tiles are added is tied to the indexes used in sync().
 */
#include "app/pages/profile/desktop/panels/appearance_panel.h"

#include "app/pages/profile/components/profile_glyphs.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/flavors.h"
#include "app/pages/profile/components/profile_option_tile.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {


// The developer box: a faint amber fill inside an amber border.
class DeveloperBox : public KvWidget {
public:
    explicit DeveloperBox(QWidget* parent) : KvWidget(parent) { setObjectName(QStringLiteral("developerSettings")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moving the edges in by half a pixel puts them on pixel centres, so a one-pixel line
        // stays sharp and inside the widget: a width of 200 runs from 0.5 to 199.5.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, withOpacity(tokens().amber, 0.06), tokens().amber);
    }
};

// Gives the lower-case name used in the note; the chips show it in capitals. auto_ leaves the
// switch and takes the final return, which also covers a value outside the enum.
QString designSystemName(DesktopDesignSystem d) {
    switch (d) {
    case DesktopDesignSystem::macos: return QStringLiteral("macos");
    case DesktopDesignSystem::windows: return QStringLiteral("windows");
    case DesktopDesignSystem::auto_: break;
    }
    return QStringLiteral("auto");
}

// The desktop-style chooser is a development aid: shown only in a development build run with
// KV_DEVELOPER_SETTINGS=1, never to a coach.
bool showsDeveloperSettings() {
    // Qt returns 0 for a variable that is unset or not a number, so "true" leaves the box off,
    // while any non-zero number turns it on in a dev build.
    return F::currentFlavor() == Flavor::dev && qEnvironmentVariableIntValue("KV_DEVELOPER_SETTINGS") != 0;
}

KvLabel* muted(const QString& text, QWidget* parent) {
    return KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, parent);
}

} // namespace

AppearancePanel::AppearancePanel(ProviderContainer& container, QWidget* parent)
    : KvPanel(QStringLiteral("Appearance"), QStringLiteral("Switch between light, dark and system themes."), {}, parent),
      container_(container) {
    setObjectName(QStringLiteral("AppearancePanel"));
    // The tap handlers copy this pointer, so the container has to outlive the tiles.
    ProviderContainer* c = &container_;
    auto* body = new QWidget;
    KvFormBuilder bv(body, {}, 12);
    bv.add(muted(QStringLiteral("Affects every surface across the app."), body));
    themes_ = new ProfileOptionRow(body);
    // sync() selects by position, so this order must stay light 0, dark 1, system 2.
    const std::pair<ThemeMode, std::pair<const char*, char32_t>> modes[] = {
        {ThemeMode::light, {"LIGHT", ProfileGlyphs::lightMode}}, {ThemeMode::dark, {"DARK", ProfileGlyphs::darkMode}}, {ThemeMode::system, {"SYSTEM", ProfileGlyphs::computer}}};
    for (const auto& [mode, look] : modes) {
        auto* tile = profileOptionTile(QString::fromLatin1(look.first), KvIcon::material(look.second), false);
        themes_->add(tile);
        // The handler keeps its own copy of the mode, since the table is gone once the constructor
        // returns.
        const ThemeMode m = mode;
        connect(tile, &KvButtonBase::tapped, this, [c, m] { spawn(c->notifier(themeModeProvider).setThemeMode(m), "ThemeModeNotifier.setThemeMode"); });
    }
    bv.add(themes_);

    // Without the box, styles_, note_ and noteText_ keep their null defaults, which is what sync()
    // and overrideNote() test for.
    if (showsDeveloperSettings()) {
        auto* box = new DeveloperBox(body);
        KvFormBuilder dv(box, QMargins(16, 14, 16, 14), 10);
        dv.row(8, [&](KvFormBuilder& head) {
            head.add(new KvIconView(KvIcon::material(ProfileGlyphs::build), 16, KvColor::amber, box))
                .add(new KvLabel(QStringLiteral("DEVELOPER SETTINGS"), KvTheme::sans(11, 800, {}, 1.2, 1.2), KvColor::ink, box), 1);
        });
        dv.add(muted(QStringLiteral("Preview alternate desktop chrome without changing your real host platform."), box));
        dv.add(new KvLabel(QStringLiteral("DESKTOP STYLE"), KvTheme::sans(10, 700, {}, 1.4, 1.4), KvColor::inkSubtle, box));
        styles_ = new ProfileOptionRow(box);
        // Here too the position counts: sync() expects auto 0, macos 1, windows 2.
        for (DesktopDesignSystem d : {DesktopDesignSystem::auto_, DesktopDesignSystem::macos, DesktopDesignSystem::windows}) {
            auto* chip = profileOptionTile(designSystemName(d).toUpper(), {}, true);
            styles_->add(chip);
            connect(chip, &KvButtonBase::tapped, this,
                    [c, d] { spawn(c->notifier(platformOverrideProvider).setDesignSystem(d), "PlatformOverrideNotifier.setDesignSystem"); });
        }
        dv.add(styles_);
        note_ = new QWidget(box);
        KvFormBuilder nh(KvFormBuilder::rowLayout(note_, {}, 6));
        nh.add(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 14, KvColor::inkMuted, note_));
        // Starts empty; sync() fills in the text and decides whether the row is shown.
        noteText_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, note_);
        nh.add(noteText_, 1);
        dv.add(note_);
        bv.add(box);
    }
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    column->insertWidget(column->count() - 1, new KvSection(QStringLiteral("Theme"), body, nullptr, content()));
    // sync() uses the tiles and the note, so listening starts only after they are built. The note
    // depends on two providers besides the chosen override: whether one is active and which style
    // results.
    themeWatch_ = container_.listen(themeModeProvider, [this](const ThemeMode&) { sync(); });
    overrideWatch_ = container_.listen(platformOverrideProvider, [this](const DesktopDesignSystem&) { sync(); });
    activeWatch_ = container_.listen(isPlatformOverrideActiveProvider, [this](const bool&) { sync(); });
    effectiveWatch_ = container_.listen(effectiveDesktopDesignSystemProvider, [this](const DesktopDesignSystem&) { sync(); });
    // Marks the current choices once at the start, without waiting for a change.
    sync();
}

AppearancePanel::~AppearancePanel() = default;

// isHidden() looks at the note's own state and not at its parents', so the text is also returned
// while the panel itself is not on screen.
QString AppearancePanel::overrideNote() const { return note_ && !note_->isHidden() ? noteText_->text() : QString(); }

void AppearancePanel::sync() {
    const ThemeMode mode = container_.read(themeModeProvider);
    // Anything other than light or dark selects the third tile: dark gives 1, system gives 2.
    themes_->select(mode == ThemeMode::light ? 0 : mode == ThemeMode::dark ? 1 : 2);
    // No developer box was built, so there is nothing more to update.
    if (!styles_) return;
    const DesktopDesignSystem d = container_.read(platformOverrideProvider);
    styles_->select(d == DesktopDesignSystem::auto_ ? 0 : d == DesktopDesignSystem::macos ? 1 : 2);
    const bool active = container_.read(isPlatformOverrideActiveProvider);
    note_->setVisible(active);
    // The note names the style in effect, not the chosen one, for example "Using macos styling".
    // It is set even while the note is hidden, so it is already right when the note appears.
    noteText_->setText(QStringLiteral("Using ") + designSystemName(container_.read(effectiveDesktopDesignSystemProvider)) + QStringLiteral(" styling"));
}

} // namespace kv
