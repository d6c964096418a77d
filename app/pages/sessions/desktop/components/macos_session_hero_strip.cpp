/*
 * Turns one session's stored totals into a row of tiles of equal stretch on a surface-coloured
 * band with a line along its bottom edge. The constructor and refresh() both go through
 * buildTiles(), so the first display and later unit changes follow the same rules. The session is
 * kept as given; a change of either display unit is what triggers new figures.
 */
#include "app/pages/sessions/desktop/components/macos_session_hero_strip.h"

#include "app/pages/sessions/desktop/components/hero_tile.h"
#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/providers/display_preferences.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

MacOSSessionHeroStrip::MacOSSessionHeroStrip(ProviderContainer& container, SessionModel session, QWidget* parent)
    : KvWidget(parent), container_(container), session_(std::move(session)) {
    setObjectName(QStringLiteral("sessionHeroStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom margin is one pixel more than the top, the height of the line that paintEvent()
    // draws there.
    row->setContentsMargins(24, 16, 24, 17);
    row->setSpacing(12);
    for (HeroTileData& data : buildTiles(session_, container_.read(distanceUnitProvider), container_.read(speedUnitProvider))) {
        auto* tile = new HeroTile(std::move(data), this);
        row->addWidget(tile, 1);
        tiles_ << tile;
    }
    const auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
}

std::vector<HeroTileData> MacOSSessionHeroStrip::buildTiles(const SessionModel& s, DistanceUnit distanceUnit, SpeedUnit speedUnit) {
    const auto [n, invited] = SyncedPlayers::of(s);
    return {HeroTileData::load(s.aggregate_player_load, n),
            HeroTileData::distance(s.aggregate_distance_m, n, distanceUnit),
            HeroTileData::topSpeed(s.aggregate_max_speed_ms, speedUnit),
            HeroTileData::intensity(s.session_intensity),
            HeroTileData::synced(n, invited),
            HeroTileData::players(invited)};
}

void MacOSSessionHeroStrip::refresh() {
    const std::vector<HeroTileData> data = buildTiles(session_, container_.read(distanceUnitProvider), container_.read(speedUnitProvider));
    // Tiles are reused and matched to their data by index, so buildTiles() must keep its order.
    // The double bound stops at the shorter list.
    for (int i = 0; i < tiles_.size() && i < int(data.size()); ++i) tiles_[i]->setData(data[size_t(i)]);
}

void MacOSSessionHeroStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
