/*
 * Opens a searchable list of countries next to a phone field's button and gives back the chosen
 * one. show() asks makeRoute() for an overlay route, which measures the button in its window, lets
 * place() work out the panel's rectangle and fills it with a CountryPanel. In the panel, typing
 * hides rows that do not match, and a click or Enter ends in choose(), which closes the route with
 * the country.
 */
#include "app/components/phone_country_picker.h"

#include "app/components/kv_search_input.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv::CountryDropdownNavigator {

// All values share the overlay's coordinates. The 4 is the gap to the button and the 8 the margin
// to the overlay's edge. For a button from y = 700 to 740 in an overlay 800 high, below is 48 and
// above is 688, so the panel opens upwards, 360 high, with its top at 700 - 4 - 360 = 336.
Placement place(const QRectF& b, const QSizeF& o) {
    Placement p;
    const double below = o.height() - b.bottom() - 4 - 8;
    const double above = b.top() - 4 - 8;
    // Below is preferred: the panel turns upwards just when the full height does not fit below and
    // there is more room above. With 300 below and 200 above it stays below, 300 high.
    p.upwards = below < kMaxHeight && below < above;
    // The floor of 160 applies even when the chosen side has less room than that.
    p.height = std::clamp(p.upwards ? above : below, 160.0, kMaxHeight);
    p.top = p.upwards ? b.top() - 4 - p.height : b.bottom() + 4;
    // In an overlay 1024 wide the largest left is 1024 - 320 - 8 = 696. The inner max keeps the
    // upper bound at 8 or more, since std::clamp needs its bounds in order; a narrow overlay then
    // puts the panel at 8.
    const double maxLeft = std::clamp(o.width() - kPanelWidth - 8, 8.0, std::max(8.0, o.width()));
    p.left = std::clamp(b.left(), 8.0, maxLeft);
    return p;
}

// The font check runs once, on the first call, and its answer holds for the rest of the process.
QString flagOf(const QString& iso) {
    // Flags need a colour emoji face; without one the name stands alone.
    static const bool emoji = QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
    if (!emoji) return {};
    QString flag;
    for (QChar c : iso.toUpper()) {
        // Maps A to Z onto the 26 regional indicators, so "ZA" becomes 0x1F1FF and 0x1F1E6, which
        // such a font draws as one flag. Other characters would fall outside that range.
        const char32_t cp = 0x1F1E6 + (c.unicode() - 'A');
        flag += QString::fromUcs4(&cp, 1);
    }
    return flag;
}

namespace {

class CountryPanel : public KvWidget {
public:
    CountryPanel() {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(1, 1, 1, 1);
        l->setSpacing(0);
        search_ = new KvSearchInput(QString(), QStringLiteral("Search country"), {}, KvSearchVariant::comfortable, this);
        connect(search_, &KvSearchInput::changed, this, [this](const QString& q) { filter(q); });
        auto* top = new QVBoxLayout;
        top->setContentsMargins(8, 8, 8, 8);
        top->addWidget(search_);
        l->addLayout(top);
        list_ = new QListWidget(this);
        list_->setFrameShape(QFrame::NoFrame);
        list_->setFont(KvTheme::sans(13).font());
        list_->setIconSize(QSize(24, 24));
        l->addWidget(list_, 1);
        const auto& all = phone_input::countries();
        for (int i = 0; i < all.size(); ++i) {
            const QString flag = flagOf(all[i].isoCode);
            auto* item = new QListWidgetItem((flag.isEmpty() ? QString() : flag + QStringLiteral("  ")) + all[i].name +
                                             QStringLiteral("  +") + all[i].callingCode);
            // The row carries the ISO code, not an index, because the separator shifts the row
            // numbers after the first country.
            item->setData(Qt::UserRole, all[i].isoCode);
            item->setSizeHint(QSize(10, 32));
            list_->addItem(item);
            if (i == 0) {
                // South Africa is the one favourite, set apart from the rest.
                auto* sep = new QListWidgetItem;
                sep->setFlags(Qt::NoItemFlags);
                sep->setSizeHint(QSize(10, 9));
                // This mark lets filter() recognise the separator. It has no ISO code, so choose()
                // ignores it.
                sep->setData(Qt::UserRole + 1, true);
                list_->addItem(sep);
            }
        }
        connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(item); });
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item); });
        // The filter sees the editor's keys first, so Down and Enter act on the list while the
        // focus is in the search field.
        search_->editor()->installEventFilter(this);
    }
    void focusSearch() { search_->editor()->setFocus(); }
    QListWidget* list() const { return list_; }

protected:
    void themeChanged() override {
        const KvTokens& t = tokens();
        QPalette p = list_->palette();
        p.setColor(QPalette::Base, t.surface);
        p.setColor(QPalette::Text, t.ink);
        p.setColor(QPalette::Highlight, withOpacity(t.accent, 0.16));
        p.setColor(QPalette::HighlightedText, t.ink);
        list_->setPalette(p);
        list_->setStyleSheet(QStringLiteral(
            "QListWidget { background: %1; color: %2; outline: none; } QListWidget::item { padding-left: 12px; }").arg(t.surface.name(), t.ink.name()) +
            thinScrollBarStyle(t));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::box(p, rect(), 8, tokens().surface, tokens().lineStrong);
    }
    bool eventFilter(QObject* w, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Down) {
                list_->setFocus();
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter takes the first row that is neither hidden nor the separator; without a
                // query that is the first country. When no row is left, the key goes on to the
                // base class.
                for (int i = 0; i < list_->count(); ++i)
                    if (!list_->item(i)->isHidden() && list_->item(i)->flags() != Qt::NoItemFlags) {
                        choose(list_->item(i));
                        return true;
                    }
            }
        }
        return KvWidget::eventFilter(w, e);
    }

private:
    void filter(const QString& q) {
        const QString needle = q.trimmed();
        for (int i = 0; i < list_->count(); ++i) {
            QListWidgetItem* item = list_->item(i);
            // The separator shows just for an empty query. Countries are matched on the whole row
            // text, so "27" and "+27" find a calling code as well as a name does.
            if (item->data(Qt::UserRole + 1).toBool()) item->setHidden(!needle.isEmpty());
            else item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
        }
    }
    void choose(QListWidgetItem* item) {
        const QString iso = item->data(Qt::UserRole).toString();
        if (iso.isEmpty()) return;
        if (auto c = phone_input::countryByIso(iso)) closeRouteOf(this, *c);
    }
    KvSearchInput* search_;
    QListWidget* list_;
};

} // namespace

OverlayRoute* makeRoute(const QWidget* button) {
    if (!button || !button->window()) return nullptr;
    const QWidget* window = button->window();
    const QRectF b(button->mapTo(window, QPoint(0, 0)), QSizeF(button->size()));
    const Placement pl = place(b, QSizeF(window->size()));
    RouteStyle s;
    // Opacity 0 keeps the page behind the panel undimmed.
    s.barrierColor = withOpacity(KvTokens::of(button).background, 0);
    s.enterMs = 120;
    s.fixedGeometry = QRectF(pl.left, pl.top, kPanelWidth, pl.height).toRect();
    auto* panel = new CountryPanel;
    auto* route = new OverlayRoute(panel, s);
    route->setAccessibleDescription(QStringLiteral("Dismiss"));
    // The queued call runs from the event loop, after the caller has had the chance to put the
    // route on screen. With panel as its context it is dropped if the panel is destroyed first.
    QMetaObject::invokeMethod(panel, [panel] { panel->focusSearch(); }, Qt::QueuedConnection);
    return route;
}

QCoro::Task<std::optional<PhoneCountry>> show(const QWidget* button) {
    OverlayRoute* route = makeRoute(button);
    if (!route) {
        // A task that is already finished with no country lets callers await both cases alike. The
        // lambda captures nothing, so the coroutine does not depend on the temporary lambda
        // object.
        return []() -> QCoro::Task<std::optional<PhoneCountry>> { co_return std::nullopt; }();
    }
    return showRoute<PhoneCountry>(button, route);
}

} // namespace kv::CountryDropdownNavigator
