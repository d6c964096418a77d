/*
 * Puts a cross into a search box that empties it. The search's changed signal decides whether the
 * cross is visible, and an event filter on the box moves it again when the box is resized or
 * shown. The placer is a child of the button, so the filter goes away with it.
 */
#include "app/pages/players/widgets/search_clear_button.h"

#include "app/components/kv_icon_button.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/kv_icon.h"

#include <QEvent>
#include <QLineEdit>

namespace kv {

namespace {

// Keeps the cross at the box's right end.
class ClearButtonPlacer : public QObject {
public:
    ClearButtonPlacer(QWidget* box, KvIconButton* button) : QObject(button), box_(box), button_(button) { box->installEventFilter(this); }
    void place() {
        const QSize s = button_->sizeHint();
        // In a box of 200 by 32, a button of 20 by 20 lands at x 172 and y 6.
        button_->setGeometry(box_->width() - s.width() - 8, (box_->height() - s.height()) / 2, s.width(), s.height());
        button_->raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) place();
        // False lets the box still handle the event itself.
        return false;
    }

private:
    QWidget* box_;
    KvIconButton* button_;
};

} // namespace

KvIconButton* addSearchClearButton(KvSearchInput* search, std::function<void()> cleared) {
    auto* button = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Clear search"), 16, KvColor::inkMuted, search->box());
    button->setObjectName(QStringLiteral("searchClear"));
    // A click on the cross must not take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    auto* placer = new ClearButtonPlacer(search->box(), button);
    QObject::connect(search, &KvSearchInput::changed, button, [button, placer](const QString& t) {
        button->setVisible(!t.isEmpty());
        placer->place();
    });
    QObject::connect(button, &KvButtonBase::tapped, search, [search, button, cleared = std::move(cleared)] {
        search->setValue(QString());
        // Hidden here too, so that it does not depend on setValue emitting changed.
        button->hide();
        search->editor()->setFocus();
        if (cleared) cleared();
    });
    return button;
}

} // namespace kv
