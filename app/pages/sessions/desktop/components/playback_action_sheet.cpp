/*
 * Shows a titled list of actions in a dialog and hands back the index of the one chosen. Each
 * action becomes a focusable row, and a tap closes the route with that row's index, while the
 * Cancel row closes it with -1. The coroutine waits for the route's result and turns both -1 and a
 * missing result into none. The rows share one parent widget, which is also how the arrow keys
 * find their neighbours.
 */
#include "app/pages/sessions/desktop/components/playback_action_sheet.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tappable_row.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The icon or the lettered circle of one action.
class PlaybackSheetGlyph : public KvWidget {
public:
    PlaybackSheetGlyph(KvIcon icon, QString initial, bool destructive) : icon_(std::move(icon)), initial_(std::move(initial)), destructive_(destructive) {
        setFixedSize(28, 28);
        // Mouse events pass through to the row below, so a click on the glyph counts as a click on
        // the action.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // A set initial wins over an icon; with neither, nothing is painted but the 28 pixel space
        // stays, so the labels of the rows line up.
        if (!initial_.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(QRectF(rect()));
            KvText::draw(p, QRectF(rect()), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700, .color = t.onAccent()}), initial_,
                         {.alignment = Qt::AlignCenter, .textScale = textScale()});
            return;
        }
        if (icon_.isNull()) return;
        paintKvIcon(p, QRectF(4, 4, 20, 20), icon_, 20, destructive_ ? t.readable(t.red, t.surface) : t.ink);
    }

private:
    KvIcon icon_;
    QString initial_;
    bool destructive_;
};

class PlaybackSheetRow : public KvTappableRow {
public:
    PlaybackSheetRow(const PlaybackSheetAction& action, bool destructive, QWidget* parent) : KvTappableRow(Look{.radius = 6}, parent) {
        setObjectName(QStringLiteral("playbackSheetAction"));
        setAccessibleName(action.label);
        setFixedHeight(48);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(14, 0, 14, 0);
        h->setSpacing(12);
        h->addWidget(new PlaybackSheetGlyph(action.icon, action.initial, destructive));
        auto* text = new KvLabel(action.label, KvTheme::sansStyle({.fontSize = 14, .fontWeight = destructive ? 600 : 500}),
                                 destructive ? KvColor::red : KvColor::ink, this);
        text->setReadableOn(KvColor::surface);
        // The label takes the stretch and may be shortened, which leaves the caption its own width
        // at the right.
        text->setEllipsis(true);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(text, 1);
        if (!action.caption.isEmpty()) {
            auto* caption = new KvLabel(action.caption, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, this);
            caption->setReadableOn(KvColor::surface);
            caption->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(caption);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            // The neighbours are the row's direct siblings in the order they were created, which
            // show keeps equal to the order on screen, with Cancel last. Creating rows in another
            // order would make the arrows jump.
            QList<PlaybackSheetRow*> all = parentWidget()->findChildren<PlaybackSheetRow*>(Qt::FindDirectChildrenOnly);
            const int i = int(all.indexOf(this)) + (e->key() == Qt::Key_Down ? 1 : -1);
            // Up on the first row gives -1 and Down on Cancel gives the list's size; both leave
            // the focus where it is, with no wrapping, and the key is still consumed.
            if (i >= 0 && i < all.size()) all[i]->setFocus(Qt::TabFocusReason);
            return;
        }
        KvTappableRow::keyPressEvent(e);
    }
};

} // namespace

namespace PlaybackActionSheet {

QString initialOf(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

QCoro::Task<std::optional<int>> show(const QWidget* context, QString title, std::vector<PlaybackSheetAction> actions) {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("playbackSheetList"));
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(8, 8, 8, 12);
    v->setSpacing(2);
    PlaybackSheetRow* first = nullptr;
    for (size_t i = 0; i < actions.size(); ++i) {
        auto* row = new PlaybackSheetRow(actions[i], false, list);
        // The index is captured by value because the loop variable moves on; the row is also the
        // connection's context, so the connection ends with it.
        QObject::connect(row, &KvButtonBase::tapped, row, [row, i] { closeRouteOf(row, int(i)); });
        v->addWidget(row);
        if (!first) first = row;
    }
    // Cancel is built after the actions, so it is the last stop for the Down key.
    auto* cancel = new PlaybackSheetRow(PlaybackSheetAction{QStringLiteral("Cancel")}, true, list);
    QObject::connect(cancel, &KvButtonBase::tapped, cancel, [cancel] { closeRouteOf(cancel, -1); });
    v->addWidget(cancel);
    auto* dialog = new KvDialog(title, list, {.width = 380});
    dialog->setObjectName(QStringLiteral("playbackActionSheet"));
    OverlayRoute* route = dialog->makeRoute(context);
    auto shown = showRoute<int>(context, route);
    // Focus goes to the first action before the wait begins, so the keyboard works without a
    // click; with an empty action list no row is focused here.
    if (first) first->setFocus(Qt::TabFocusReason);
    const std::optional<int> chosen = co_await std::move(shown);
    if (!chosen || *chosen < 0) co_return std::nullopt;
    co_return chosen;
}

} // namespace PlaybackActionSheet

} // namespace kv
