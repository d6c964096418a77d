#pragma once

#include "app/design_system/kv_button_base.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <optional>

namespace kv {

// One entry of a player list menu: an icon and a label, optionally in a tone (red for
// destructive entries), bold with a check mark at its end when it is the current choice.
struct PlayerMenuEntry {
    QString key{};
    QString label{};
    KvIcon icon{};
    std::optional<KvColor> tone{};     // label and icon; ink otherwise
    std::optional<KvColor> iconTone{}; // the icon alone (a muted icon beside an ink label)
    std::optional<QColor> fixedTone{}; // a fixed colour instead of a token (made readable on the surface)
    bool current = false; // bold, with a check mark (accent unless a fixed tone is given)
    bool divider = false; // a rule in place of an entry
};

// A dense clickable row showing one entry; Enter or Space activates it with keyboard focus.
class PlayerMenuRow : public KvButtonBase {
    Q_OBJECT
public:
    explicit PlayerMenuRow(PlayerMenuEntry entry, QWidget* parent = nullptr);
    const PlayerMenuEntry& entry() const { return entry_; }
    void setHot(bool hot);
    bool isHot() const { return hot_; }
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    PlayerMenuEntry entry_;
    bool hot_ = false;
};

// The popup list of entries used by the sort button and the row menus. Arrows move the
// highlight, Enter chooses, Escape or a click outside closes it without a choice.
class PlayerListMenu : public KvWidget {
    Q_OBJECT
public:
    PlayerListMenu(const QList<PlayerMenuEntry>& entries, QWidget* owner);
    // Opens a menu at the global position (kept on the owner's screen); it deletes itself on close.
    static PlayerListMenu* open(QWidget* owner, const QList<PlayerMenuEntry>& entries, QPoint globalPos);

    QList<PlayerMenuRow*> rows() const { return rows_; }
    PlayerMenuRow* rowFor(const QString& key) const;
    QStringList keys() const;
    // Chooses the entry as a click on it does: closes, then emits chosen().
    void choose(const QString& key);

signals:
    void chosen(const QString& key);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void moveHot(int step);
    QList<PlayerMenuRow*> rows_;
    int hot_ = -1;
};

} // namespace kv
