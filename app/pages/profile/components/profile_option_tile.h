#pragma once

#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"

#include <vector>

namespace kv {

// A choice among a few: selected, it takes a faint accent (or amber) tint, an accent border and
// an accent, extra-bold label; under the pointer the page background and the accent border.
// Fill and border changes animate over 120 ms. With an icon it is a 130-wide tile. Its title()
// is the label.
KvTileButton* profileOptionTile(const QString& label, KvIcon icon, bool amber, QWidget* parent = nullptr);

// A wrapping row of option tiles; the arrow keys move the focus between them.
class ProfileOptionRow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileOptionRow(QWidget* parent = nullptr);
    void add(KvTileButton* tile);
    const std::vector<KvTileButton*>& tiles() const { return tiles_; }
    // Selects the tile at index only.
    void select(int index);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    std::vector<KvTileButton*> tiles_;
};

} // namespace kv
