/*
 * Offers the speed and distance units as two rows of tiles, side by side. Control goes in a
 * circle: a tap only sets the unit in its provider, the provider's change calls back into the
 * panel, and the panel then marks the matching tile. A change made elsewhere in the app therefore
 * shows up here in the same way.
 */
#include "app/pages/profile/desktop/panels/units_panel.h"

#include "app/design_system/kv_form_builder.h"
#include "app/pages/profile/components/profile_glyphs.h"
#include "app/components/kv_label.h"
#include "app/components/kv_section.h"
#include "app/components/kv_two_column.h"
#include "app/models/display_units.h"
#include "app/pages/profile/components/profile_option_tile.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QVBoxLayout>

namespace kv {

namespace {


// Returns the finished section and hands the still empty option row back through the pointer, so
// the caller can add tiles to it afterwards. The stretch keeps the text and the row at the top if
// the other section is taller.
QWidget* unitSection(const QString& title, const QString& text, ProfileOptionRow** row, QWidget* parent) {
    auto* body = new QWidget;
    KvFormBuilder v(body, {}, 12);
    v.add(KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, body));
    *row = new ProfileOptionRow(body);
    v.add(*row);
    v.stretch(1);
    return new KvSection(title, body, nullptr, parent);
}

} // namespace

UnitsPanel::UnitsPanel(ProviderContainer& container, QWidget* parent)
    : KvPanel(QStringLiteral("Units"), QStringLiteral("Change how speed and distance render across sessions, metrics and exports."), {}, parent),
      container_(container) {
    setObjectName(QStringLiteral("UnitsPanel"));
    // The tap handlers capture this plain pointer to the container, so they need nothing from the
    // panel. The container has to outlive the panel.
    ProviderContainer* c = &container_;
    QWidget* speed = unitSection(QStringLiteral("Speed"),
                                 QStringLiteral("Used by every speed reading the app surfaces \u2014 top speed, sprint speed, work-rate panels."),
                                 &speed_, nullptr);
    QWidget* distance = unitSection(QStringLiteral("Distance"),
                                    QStringLiteral("Used by total distance, sprint distance and every distance-derived chart."), &distance_, nullptr);
    // The order of the pairs fixes the tile indices used by sync(): km/h is 0 and m/s is 1. A
    // changed order here needs the same change there.
    for (const auto& [unit, glyph] : {std::pair{SpeedUnit::kmh, ProfileGlyphs::speed}, {SpeedUnit::ms, ProfileGlyphs::shutterSpeed}}) {
        auto* tile = profileOptionTile(label(unit).toUpper(), KvIcon::material(glyph), false);
        speed_->add(tile);
        // Structured bindings could not be captured by a lambda before C++20, so the unit is
        // copied into a plain variable. The handler then captures that copy by value, as it runs
        // after the loop has ended.
        const SpeedUnit u = unit;
        connect(tile, &KvButtonBase::tapped, this, [c, u] { spawn(c->notifier(speedUnitProvider).set(u), "SpeedUnitNotifier.set"); });
    }
    // The same index rule holds here: meters is 0 and kilometers is 1.
    for (const auto& [unit, glyph] : {std::pair{DistanceUnit::meters, ProfileGlyphs::ruler}, {DistanceUnit::kilometers, ProfileGlyphs::map}}) {
        auto* tile = profileOptionTile(label(unit).toUpper(), KvIcon::material(glyph), false);
        distance_->add(tile);
        const DistanceUnit u = unit;
        connect(tile, &KvButtonBase::tapped, this, [c, u] { spawn(c->notifier(distanceUnitProvider).set(u), "DistanceUnitNotifier.set"); });
    }
    columns_ = new KvTwoColumn(speed, distance, 800, 16, content());
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // Placed before the layout's last item, which stays at the end.
    column->insertWidget(column->count() - 1, columns_);
    speedWatch_ = container_.listen(speedUnitProvider, [this](const SpeedUnit&) { sync(); });
    distanceWatch_ = container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { sync(); });
    // The tiles were all created unselected, so this first call marks the units in force. It must
    // come after the tiles have been added.
    sync();
}

UnitsPanel::~UnitsPanel() = default;

// Reads both providers whichever one changed, which keeps the two rows right with a single method.
// With m/s and meters set, it selects tile 1 in the speed row and tile 0 in the distance row.
void UnitsPanel::sync() {
    speed_->select(container_.read(speedUnitProvider) == SpeedUnit::kmh ? 0 : 1);
    distance_->select(container_.read(distanceUnitProvider) == DistanceUnit::meters ? 0 : 1);
}

} // namespace kv
