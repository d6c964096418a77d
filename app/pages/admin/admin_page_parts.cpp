/*
 * Builds the shared widgets of the console's pages, mostly through free functions that hand back
 * what they made and leave its wiring to the caller. For a list page, adminListView() makes the
 * list, adminListBody() stacks it with a loading and a message host, and AdminListBody::show()
 * picks one of the three as the state changes. AdminSectionBody swaps its whole child instead. Two
 * event filters, each owned by the widget it watches, refit a list after its viewport resizes and
 * reload a page that is shown again. The sign-out flow is a coroutine that checks after each wait
 * whether its page still exists.
 */
#include "app/pages/admin/admin_page_parts.h"
#include "app/components/kv_desktop.h"
#include "app/pages/admin/console_message_view.h"

#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/providers/sign_out.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

QVBoxLayout* adminPageFrame(QWidget* page, const QString& objectName, const QString& title, AdaptiveAppBar::Options bar) {
    page->setObjectName(objectName);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // A title the caller has put into the options is replaced by this label.
    bar.title = new KvLabel(title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar(std::move(bar)));
    return v;
}

namespace {

// A scroll bar coming or going resizes only the viewport, which the view does not follow: its
// index widgets (the totals) would keep the old width. Places them again after such a change.
class AdminViewportWatch final : public QObject {
public:
    // The view is the parent, so the filter dies with it and view_ cannot dangle.
    explicit AdminViewportWatch(QListView* view) : QObject(view), view_(view) { view->viewport()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued, so the view recomputes its geometry after the resize has been handled and not in
        // the middle of it. The call goes by name because updateGeometries is a protected slot.
        if (watched == view_->viewport() && event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(view_, "updateGeometries", Qt::QueuedConnection);
        return false;
    }

private:
    QListView* view_;
};

} // namespace

QListView* adminListView(const QString& objectName, QAbstractItemView::SelectionMode selection) {
    auto* view = new QListView;
    view->setObjectName(objectName);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(selection);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The cards take the viewport's width, laid out again whenever it changes (a vertical scroll
    // bar coming or going after a search): never wider, so never a sideways scroll bar.
    view->setResizeMode(QListView::Adjust);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new AdminViewportWatch(view);
    return view;
}

// The panel is added first, and a stacked layout makes its first widget the current one: the panel
// shows until the caller switches the stack to `loading`.
AdminPanelBody addAdminPanelBody(QVBoxLayout* column, QWidget* panel, const QString& loadingName) {
    auto* loading = new QWidget;
    loading->setObjectName(loadingName);
    auto* lv = new QVBoxLayout(loading);
    lv->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    auto* host = new QWidget;
    auto* stack = new QStackedLayout(host);
    stack->addWidget(panel);
    stack->addWidget(loading);
    column->addWidget(host, 1);
    return {stack, loading};
}

QWidget* adminLoadingBody() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("adminLoadingBody"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(24, 24, 24, 24);
    v->addWidget(new KvSpinner(28, 2.5), 0, Qt::AlignCenter);
    return w;
}

QWidget* adminEmptyBody(const QString& text) {
    auto* label = new KvLabel(text, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkSubtle);
    label->setObjectName(QStringLiteral("adminEmptyBody"));
    label->setAlignment(Qt::AlignCenter);
    label->setReadableOn(KvColor::surface);
    return label;
}

// Neither the search field nor the button is connected here; the caller does that with the
// pointers returned.
AdminSearchBand adminSearchBand(const QString& objectName, const QString& query, const QString& placeholder) {
    auto* band = new QWidget;
    band->setObjectName(objectName);
    auto* hl = new QHBoxLayout(band);
    hl->setContentsMargins(16, 12, 16, 12);
    hl->setSpacing(10);
    auto* search = new KvSearchInput(query, placeholder, std::nullopt, KvSearchVariant::comfortable);
    hl->addWidget(search, 1);
    auto* refresh = KvButton::secondary(QStringLiteral("REFRESH"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    hl->addWidget(refresh);
    return {band, search, refresh};
}

// The loading page goes in first and is therefore the current one until the first show(). The list
// moves under listHost, which then owns it.
AdminListBody adminListBody(QListView* list, QMargins listMargins) {
    AdminListBody b;
    b.host = new QWidget;
    b.stack = new QStackedLayout(b.host);
    b.loading = new QWidget;
    auto* lv = new QVBoxLayout(b.loading);
    lv->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    b.messageHost = new QWidget;
    b.messageLayout = new QVBoxLayout(b.messageHost);
    b.messageLayout->setContentsMargins(0, 0, 0, 0);
    b.stack->addWidget(b.loading);
    b.stack->addWidget(b.messageHost);
    b.listHost = new QWidget;
    auto* lh = new QVBoxLayout(b.listHost);
    lh->setContentsMargins(listMargins);
    lh->addWidget(list);
    b.stack->addWidget(b.listHost);
    return b;
}

// The order of the tests decides. Loading without rows shows the indicator even if an error is
// still held, as in a retry after a failure. Loading with rows and no error leaves the list up, so
// a refresh does not blank it. An error without a running load takes the list's place even when
// there are rows.
void AdminListBody::show(bool isLoading, const std::optional<QString>& error, bool empty, const Empty& emptyText,
                         const QString& messageName, std::function<void()> retry) {
    delete message;
    message = nullptr;
    if (isLoading && empty) {
        stack->setCurrentWidget(loading);
    } else if (error || empty) {
        message = error ? new ConsoleMessageView(QStringLiteral("⚠"), *error, KvColor::red, true)
                        : new ConsoleMessageView(emptyText.glyph, emptyText.text, std::nullopt, false);
        message->setObjectName(messageName);
        // The message is also the context object, so the connection and the stored retry go away
        // together with it.
        QObject::connect(message, &ConsoleMessageView::retryPressed, message, std::move(retry));
        messageLayout->addWidget(message);
        stack->setCurrentWidget(messageHost);
    } else {
        stack->setCurrentWidget(listHost);
    }
}

QWidget* adminErrorBody(const QString& text) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("adminErrorBody"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(24, 24, 24, 24);
    auto* label = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::red);
    label->setObjectName(QStringLiteral("adminErrorText"));
    label->setAlignment(Qt::AlignCenter);
    label->setReadableOn(KvColor::surface);
    v->addWidget(label);
    return w;
}

AdminSectionBody::AdminSectionBody(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
}

// Takes over `child`, or leaves the section empty on null. The child must not be the one already
// shown, since that one is scheduled for deletion.
void AdminSectionBody::setChild(QWidget* child) {
    if (child_) {
        // Deletion waits for the event loop, because the old child may still be handling the event
        // that led here. Hiding it takes it off the screen and out of the layout's space at once;
        // until it is deleted, findChild() can still find it.
        child_->hide();
        child_->deleteLater();
    }
    child_ = child;
    if (child_) layout_->addWidget(child_);
}

KvTileButton* adminMenuRow(const QString& title, const QString& subtitle, bool destructive, QWidget* parent) {
    KvTileLook look = KvTileLooks::listRow();
    look.blendHover = true;
    look.focus = KvTileFocus::border;
    look.focusBorder = kvTone(KvColor::accent);
    look.padding = QMargins(14, 8, 14, 8);
    auto* row = new KvTileButton(look, parent);
    row->setTitle(title);
    row->setSubtitle(subtitle);
    // Kept as a dynamic property, which isDestructiveMenuRow() reads back, so the row needs no
    // type of its own.
    row->setProperty("destructive", destructive);
    row->setMinimumHeight(48);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* h = row->hostLayout<QHBoxLayout>();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new KvLabel(title, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), destructive ? KvColor::red : KvColor::ink);
    name->setReadableOn(KvColor::surface);
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto* sub = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkSubtle);
        sub->setReadableOn(KvColor::surface);
        sub->setEllipsis(true);
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    auto* chevron = new KvLabel(QStringLiteral("›"), KvTheme::sansStyle({.fontSize = 18}), KvColor::inkSubtle);
    chevron->setReadableOn(KvColor::surface);
    h->addWidget(chevron, 0, Qt::AlignVCenter);
    // The texts are separate labels inside the row, so the row itself gets both as one name:
    // "Audit" with "Recent changes" becomes "Audit. Recent changes". An empty subtitle adds no
    // stray full stop.
    row->setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(". ") + subtitle);
    return row;
}

// A row without the property gives an invalid QVariant, which counts as not destructive.
bool isDestructiveMenuRow(const KvTileButton* row) { return row->property("destructive").toBool(); }

// Runs across two waits, the dialog and the sign-out, and the page can be destroyed during either.
// The container is held as a plain pointer, so the caller must keep it alive until the flow ends.
QCoro::Task<void> adminSignOutFlow(QWidget* page, ProviderContainer* container) {
    QPointer<QWidget> self(page);
    KvConfirmQuestion question{.title = QStringLiteral("SIGN OUT"),
                               .text = QStringLiteral("Are you sure you want to sign out?"),
                               .confirm = QStringLiteral("SIGN OUT"),
                               .objectName = QStringLiteral("adminSignOutDialog")};
    // The shared pointer lives in the coroutine's frame and so keeps the desktop alive while the
    // dialog is open.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(*container);
    const bool confirmed = co_await desktop->confirm(page, std::move(question));
    // Checked before the container is touched again: with the page gone, nothing more is done,
    // even if the answer was yes.
    if (!self || !confirmed) co_return;
    const bool signedOut = co_await signOutOrLog(*container);
    // Signing out may itself have led to the page's removal, in which case there is nothing left
    // to navigate from.
    if (!signedOut || !self) co_return;
    if (KvNavigator* nav = navigatorFor(self.data())) nav->go(paths::welcome());
}

namespace {

// Reloads on each show of the page after its first.
class AdminReshowWatch final : public QObject {
public:
    AdminReshowWatch(QWidget* page, std::function<void()> reload) : QObject(page), reload_(std::move(reload)) { page->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Spontaneous shows come from the window system, for example when a minimised window is
        // restored, and do not count. The first show only sets shown_; a hide and a second show
        // then call reload_ once.
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous()) {
            if (shown_) reload_();
            shown_ = true;
        }
        // The event is only observed; the page must still receive it.
        return false;
    }

private:
    std::function<void()> reload_;
    bool shown_ = false;
};

} // namespace

// For example " SMALL_SIDED " is trimmed and lowered to "small_sided", then "small sided", then
// "Small sided". Only the first letter of the whole text is raised. A blank value gives an empty
// string, not none.
std::optional<QString> consoleWords(const std::optional<QString>& raw) {
    if (!raw) return std::nullopt;
    QString t = raw->trimmed().toLower();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

void adminPageReloads(QWidget* page, std::function<void()> reload) {
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), page);
    f5->setContext(Qt::WindowShortcut);
    // This connection copies `reload`. It has to come before the next line, which moves the
    // function into the watch and leaves it unspecified here.
    QObject::connect(f5, &QShortcut::activated, page, reload);
    new AdminReshowWatch(page, std::move(reload));
}

} // namespace kv
