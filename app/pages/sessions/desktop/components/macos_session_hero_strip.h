#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/hero_tile_data.h"
#include "platform/state/provider.h"

#include <QList>
#include <vector>

namespace kv {

class HeroTile;

// The six headline tiles of a session: load, distance, top speed, intensity, synced and invited
// players, worked out from the session record's full-session aggregates. Follows the display units.
class MacOSSessionHeroStrip : public KvWidget {
    Q_OBJECT
public:
    MacOSSessionHeroStrip(ProviderContainer& container, SessionModel session, QWidget* parent = nullptr);

    static std::vector<HeroTileData> buildTiles(const SessionModel& session, DistanceUnit distanceUnit, SpeedUnit speedUnit);
    const QList<HeroTile*>& tiles() const { return tiles_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    ProviderContainer& container_;
    SessionModel session_;
    QList<HeroTile*> tiles_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
