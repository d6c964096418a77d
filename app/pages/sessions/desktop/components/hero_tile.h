#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/hero_tile_data.h"

namespace kv {

// One headline tile: label, value with its unit, caption; a stripe of the accent at the left.
class HeroTile : public KvWidget {
    Q_OBJECT
public:
    explicit HeroTile(HeroTileData data, QWidget* parent = nullptr);
    const HeroTileData& data() const { return data_; }
    void setData(HeroTileData data);
    // The value's colour role: inkSubtle for "—", else ink.
    KvColor valueColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    HeroTileData data_;
};

} // namespace kv
