#pragma once

#include "app/components/kv_button_base.h"
#include "app/design_system/kv_icon.h"

#include <vector>

namespace kv {

class KvColorAnim;

// A choice among a few: selected, it takes a faint accent (or amber) tint, an accent border and
// an accent, extra-bold label; under the pointer the page background and the accent border.
// Fill and border changes animate over 120 ms. With an icon it is a 130-wide tile.
class ProfileOptionTile : public KvButtonBase {
    Q_OBJECT
public:
    ProfileOptionTile(const QString& label, KvIcon icon, bool amber, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QColor targetFill() const;
    QColor targetBorder() const;
    QColor tone() const;

    QString label_;
    KvIcon icon_;
    bool amber_;
    bool selected_ = false;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

// A wrapping row of option tiles; the arrow keys move the focus between them.
class ProfileOptionRow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileOptionRow(QWidget* parent = nullptr);
    void add(ProfileOptionTile* tile);
    const std::vector<ProfileOptionTile*>& tiles() const { return tiles_; }
    // Selects the tile at index only.
    void select(int index);

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    std::vector<ProfileOptionTile*> tiles_;
};

} // namespace kv
