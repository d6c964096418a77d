/*
 * Shows the platform's users page by page, with a search, filters, a selection for bulk changes
 * and a dialog for managing one user. Input goes to the UserManagementNotifier, and its state
 * comes back through a listener to apply(), which brings the widgets into line with it; the screen
 * decides nothing from its own widgets except whether a selection is still shown. The delegate
 * paints the rows and turns clicks and keys into signals. Changes run as coroutines that ask
 * first, check that the screen still exists, call the notifier and report a failure in a snackbar.
 */
#include "app/pages/admin/users/user_screen.h"
#include "app/components/kv_desktop.h"
#include "app/utils/date_text.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_overline.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/user_management_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString kUsersAdminWarning = QStringLiteral("Admins can manage every account, user and setting on the platform.");
const QString kUsersAdminDescription = QStringLiteral("Full platform administration");

// Adds an "s" for anything but 1, so 0 gives "0 teams" and 1 gives "1 team". It suits only nouns
// with a regular plural.
QString usersPlural(int64_t n, const char* noun) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(noun) + (n == 1 ? QString() : QStringLiteral("s"));
}

TextStyle usersChipLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }

// The subject is put into the sentence as it stands, so it may be "3 users" or a name followed by
// the present role. Role 4 adds the warning as a paragraph of its own.
QString usersRoleChangeMessage(const QString& subject, int roleId) {
    QString m = QStringLiteral("Move ") + subject + QStringLiteral(" to ") + roleLabel(roleId) + QLatin1Char('?');
    if (roleId == 4) m += QStringLiteral("\n\n") + kUsersAdminWarning;
    return m;
}

// The role rows of the manage dialog and the pickers; `current` is marked.
QWidget* usersRoleOptions(std::optional<int> current, std::function<void(int)> picked) {
    // The widget has no parent yet; the caller hands it to a dialog. A tap on the marked row is
    // reported like any other, so a caller that wants to ignore it must compare the id itself.
    auto* w = new QWidget;
    KvFormBuilder v(w, {}, 6);
    for (int id = 1; id <= 4; ++id) {
        auto* row = new KvOptionRow(roleLabel(id), id == 4 ? std::optional<QString>(kUsersAdminDescription) : std::nullopt, current == id);
        row->setObjectName(QStringLiteral("roleOption%1").arg(id));
        // Each row keeps its own copy of the callback, because the parameter is gone by the time a
        // row is tapped.
        QObject::connect(row, &KvOptionRow::tapped, row, [picked, id] { picked(id); });
        v.add(row);
    }
    return w;
}

QWidget* usersDialogText(const QString& text) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    l->setReadableOn(KvColor::surface);
    return l;
}

} // namespace

// Joins what is known about the user and leaves out a missing e-mail address or joining date,
// while a missing sign-in is stated. Role 2 also gets its counts: with neither address nor date,
// one team and three sessions, the line reads "never signed in · 1 team · 3 sessions".
QString userRowDetails(const AdminUserRow& row) {
    QStringList parts;
    if (row.email) parts << *row.email;
    if (row.createdAt) parts << QStringLiteral("joined ") + formatDate(*row.createdAt, DateForm::shortForm);
    parts << (row.lastSignInAt ? QStringLiteral("last seen ") + formatDate(*row.lastSignInAt, DateForm::shortForm)
                               : QStringLiteral("never signed in"));
    if (row.roleId == 2) parts << usersPlural(row.teamCount, "team") + QStringLiteral(" · ") + usersPlural(row.sessionCount, "session");
    return parts.join(QStringLiteral(" · "));
}

// The name that came with the row wins, then the name known for the role id, then UNKNOWN, so the
// chip has a text for an id without a name as well.
QString userRoleChipLabel(const AdminUserRow& row) {
    return row.roleName.value_or(UserRoles::nameOf(row.roleId).value_or(QStringLiteral("UNKNOWN"))).toUpper();
}

// A search text decides first, whichever filter is on; the disabled filter matters only without
// one.
QString userEmptyTitle(const UserManagementState& state) {
    if (!state.searchQuery.isEmpty()) return QStringLiteral("Nobody matches that search");
    return state.showDisabled ? QStringLiteral("No disabled users") : QStringLiteral("No users yet");
}

// Spaces around the word are ignored but its case counts: " DELETE " passes, "delete" does not.
bool deleteConfirmationMatches(const QString& typed) { return typed.trimmed() == QLatin1String("DELETE"); }

// ---- the list -------------------------------------------------------------------------------

UserListModel::UserListModel(QObject* parent) : KvRowsModel<AdminUserRow>([](const AdminUserRow& r) { return r.id; }, parent) {}

// The delegate paints straight from the row, so these values are for other readers, such as
// assistive tools, which get the role, the disabled state and the selection in words. An index
// outside the rows gives an empty value.
QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AdminUserRow& r = row(index.row());
    if (role == Qt::DisplayRole) return r.displayName();
    if (role == Qt::AccessibleTextRole)
        return r.displayName() + QStringLiteral(", ") + userRoleChipLabel(r) + (r.disabled ? QStringLiteral(", disabled") : QString()) +
               (isSelected(index.row()) ? QStringLiteral(", selected") : QString());
    if (role == Qt::CheckStateRole) return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Repaints only the rows whose mark has changed: going from a, b to b, c announces a and c but
// leaves b alone. Ids without a row in the model are kept and simply announce nothing.
void UserListModel::setSelection(const QStringList& ids) {
    const QStringList before = std::exchange(selected_, ids);
    for (int i = 0; i < rowCount(); ++i) {
        const QString& id = row(i).id;
        if (before.contains(id) != selected_.contains(id)) emit dataChanged(index(i), index(i));
    }
}

// The hidden chips only lend their colours, so that painted chips match real ones without a widget
// for each row. Their order is the tone number that paint() passes: 0 default, 1 accent, 2 amber,
// 3 red. The view is their parent and deletes them.
UserRowDelegate::UserRowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {
    const KvChipTone tones[4] = {KvChipTone::defaultTone, KvChipTone::accent, KvChipTone::amber, KvChipTone::red};
    for (int i = 0; i < 4; ++i) {
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

// The same height for each row, which the list relies on because it is set to uniform item sizes.
QSize UserRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// The last 8 pixels of a row stay empty and form the gap to the next card.
QRect UserRowDelegate::cardRect(const QRect& item) { return QRect(item.left(), item.top(), item.width(), kRowHeight - 8); }

// Used for painting and for hit testing alike, so the box that is seen and the box that is clicked
// cannot drift apart.
QRect UserRowDelegate::boxRect(const QRect& item) {
    const QRect c = cardRect(item);
    return QRect(c.left() + 14, c.center().y() - 9, 18, 18);
}

// The width follows the text, with 14 pixels on either side: a text 50 wide gives a button 78
// wide. paint() and editorEvent() both ask here, so the drawn button is also the one that reacts.
QRect UserRowDelegate::manageRect(const QRect& item) const {
    const QRect c = cardRect(item);
    const QSizeF s = KvText::measure(usersChipLabelStyle(), QStringLiteral("MANAGE"));
    const int w = int(s.width()) + 28;
    return QRect(c.right() - 14 - w, c.center().y() - 15, w, 30);
}

void UserRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the view must use a UserListModel directly; a proxy model in
    // between would break this.
    const auto* model = static_cast<const UserListModel*>(index.model());
    const AdminUserRow& r = model->row(index.row());
    const bool selected = model->isSelected(index.row());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const bool focused = option.state & QStyle::State_HasFocus;
    // The half pixel puts the one-pixel border on pixel centres, which keeps it sharp under
    // antialiasing. Focus changes the fill, while for the border the selection goes before the
    // focus, so a row that has both still shows both.
    KvPaint::box(*p, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, focused ? t.raised : t.surface,
                 selected ? t.accent : (focused ? t.lineStrong : t.line));
    // The check box.
    const QRect box = boxRect(option.rect);
    KvPaint::box(*p, QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, selected ? t.accent : QColor(Qt::transparent),
                 selected ? t.accent : t.lineStrong);
    if (selected) {
        QPen pen(t.onFill(t.accent), 2);
        p->setPen(pen);
        p->drawPolyline(QPolygonF({QPointF(box.left() + 4, box.center().y()), QPointF(box.left() + 7.5, box.bottom() - 4.5),
                                   QPointF(box.right() - 3.5, box.top() + 4.5)}));
    }
    // MANAGE, then the chips from the right.
    const QRect manage = manageRect(option.rect);
    KvPaint::box(*p, QRectF(manage).adjusted(0.5, 0.5, -0.5, -0.5), 4, QColor(Qt::transparent), t.lineStrong);
    KvText::draw(*p, manage, usersChipLabelStyle().copyWith({.color = t.readable(t.ink, t.surface)}), QStringLiteral("MANAGE"),
                 {.alignment = Qt::AlignCenter});
    // The right edge of the free space. Each chip is set against it and moves it to the left, so
    // the order of the calls is the order from right to left: DISABLED, DEMO, then the role.
    int right = manage.left() - 10;
    auto chip = [&](const QString& label, int tone) {
        const KvChip* c = toneChips_[tone];
        const QSizeF s = KvText::measure(usersChipLabelStyle(), label);
        // The text gets 8 pixels on either side. With right at 500 and a text 40 wide, the chip
        // runs from 444 over 56 pixels, and the next one ends at 438, 6 pixels further left.
        const QRect rect(right - int(s.width()) - 16, card.center().y() - int(s.height() + 8) / 2, int(s.width()) + 16, int(s.height()) + 8);
        KvPaint::box(*p, rect, 8, c->fillColor(), c->borderColor());
        KvText::draw(*p, rect, usersChipLabelStyle().copyWith({.color = c->textColor()}), label, {.alignment = Qt::AlignCenter});
        right = rect.left() - 6;
    };
    if (r.disabled) chip(QStringLiteral("DISABLED"), 3);
    if (r.isDemo) chip(QStringLiteral("DEMO"), 2);
    chip(userRoleChipLabel(r), r.roleId == 4 ? 1 : 0);
    // The names and the details line.
    const int left = box.right() + 14;
    // The text takes what the chips have left over. In a narrow window that could fall below zero,
    // so the width stops at 0 and the texts are elided to nothing rather than drawn over the
    // chips.
    const QRect text(left, card.top() + 12, std::max(0, right - 8 - left), 20);
    const TextStyle nameStyle = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700});
    const TextStyle detailStyle = KvTheme::sansStyle({.fontSize = 11});
    p->setFont(nameStyle.font());
    p->setPen(t.ink);
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameStyle.font()).elidedText(r.displayName(), Qt::ElideRight, text.width()));
    p->setFont(detailStyle.font());
    p->setPen(t.readable(t.inkMuted, t.surface));
    p->drawText(QRect(left, text.bottom() + 2, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(detailStyle.font()).elidedText(userRowDetails(r), Qt::ElideRight, text.width()));
    p->restore();
}

// Turns input on a row into signals, since neither the check box nor MANAGE is a widget. True
// means the event was used up; clicks elsewhere on the card return false. Enter is not handled
// here but in UserScreen::eventFilter().
bool UserRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        const QPoint at = me->position().toPoint();
        // The target is 6 pixels larger on each side than the box that is drawn, so 18 pixels
        // become 30.
        if (boxRect(option.rect).adjusted(-6, -6, 6, 6).contains(at)) {
            emit toggleRequested(index.row());
            return true;
        }
        if (manageRect(option.rect).contains(at)) {
            emit manageRequested(index.row());
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            emit toggleRequested(index.row());
            return true;
        }
    }
    return false;
}

// ---- dialogs --------------------------------------------------------------------------------

QCoro::Task<bool> confirmConsoleStep(const QWidget* context, QString title, QString message, QString confirmLabel, bool destructive) {
    // The texts are parameters taken by value, so they stay alive in the coroutine while the
    // dialog is open, even when the caller passed temporaries.
    KvDialog::Options options;
    options.width = 400;
    options.primary = KvDialogAction{.label = confirmLabel, .destructive = destructive};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(title, KvDialog::body(usersDialogText(message)), options);
    dialog->setObjectName(QStringLiteral("consoleConfirmDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> answer = co_await dialog->show<bool>(context);
    // A dialog that closes without an answer counts as a no.
    co_return answer.value_or(false);
}

// Builds the dialog without showing it; the caller awaits show<bool>() on it. It answers true only
// when the word has been typed and false on CANCEL.
KvDialog* makeDeleteUserDialog(const QString& displayName) {
    auto* content = new QWidget;
    KvFormBuilder v(content, {}, 14);
    v.add(usersDialogText(QStringLiteral("This removes the sign-in and the user row permanently. Their audit history is kept. "
                                           "There is no undo — disabling is the reversible option.")));
    auto* field = new KvFormField(QStringLiteral("TYPE DELETE TO CONFIRM"), {.autofocus = true});
    field->setObjectName(QStringLiteral("deleteConfirmField"));
    v.add(field);
    KvDialog::Options options;
    options.width = 440;
    // Starts inactive, because the field is empty; the listener below switches it with each change
    // of the text.
    options.primary = KvDialogAction{.label = QStringLiteral("DELETE PERMANENTLY"), .destructive = true, .enabled = false};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("Delete ") + displayName, KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("deleteUserDialog"));
    QObject::connect(field, &KvFormField::changed, dialog,
                     [dialog](const QString& text) { dialog->primaryButton()->setActive(deleteConfirmationMatches(text)); });
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog, field] {
        // The text is tested again here, so a yes depends on the typed word itself and not on the
        // state of the button.
        if (deleteConfirmationMatches(field->text())) closeRouteOf(dialog, true);
    });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, false); });
    return dialog;
}

// ---- the page -------------------------------------------------------------------------------

UserScreen::UserScreen(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    auto* add = KvButton::secondary(QStringLiteral("ADD USER"));
    add->setObjectName(QStringLiteral("addUserButton"));
    connect(add, &KvButtonBase::tapped, this, [this] {
        if (KvNavigator* nav = desktopOf(container_)->navigator(this)) nav->push(paths::adminCreateUser());
    });
    auto* addSlot = new QWidget;
    KvFormBuilder addMargin(KvFormBuilder::rowLayout(addSlot, QMargins(0, 0, 16, 0), -1));
    addMargin.add(add);
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("UserScreen"), QStringLiteral("User Management"),
                                    {.actions = {addSlot}, .showBackButton = false});

    UserManagementNotifier& notifier = container_.notifier(userManagementProvider);
    // The callbacks below run long after this constructor has returned, so they capture this
    // pointer by value.
    UserManagementNotifier* n = &notifier;

    // The filter strip.
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("userFilterStrip"));
    KvFormBuilder sv(strip, QMargins(16, 12, 16, 12), 10);
    // Starts with the query held by the provider, so a search that is still in force is also
    // visible when the screen is opened again.
    search_ = new KvSearchInput(container_.read(userManagementProvider).searchQuery, QStringLiteral("Search by name, surname or email…"),
                                std::nullopt, KvSearchVariant::comfortable);
    connect(search_, &KvSearchInput::changed, this, [n](const QString& text) { n->search(text); });
    auto* refresh = KvButton::secondary(QStringLiteral("REFRESH"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &KvButtonBase::tapped, this, [n] { spawn(n->refresh(), "UserScreen.refresh"); });
    sv.row(10, [&](KvFormBuilder& line) { line.add(search_, 1).add(refresh); });
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The order of these calls fixes each chip's place in chips_, and apply() marks the chips by
    // that place. A chip that is added or moved here needs the same change in the flags there.
    auto addChip = [&](const QString& label, std::function<void()> tap) {
        auto* chip = new KvFilterChip(label);
        chip->setObjectName(QStringLiteral("filter_") + label);
        connect(chip, &KvFilterChip::tapped, this, std::move(tap));
        chips->addWidget(chip);
        chips_ << chip;
    };
    addChip(QStringLiteral("ACTIVE"), [n] { spawn(n->setShowDisabled(false), "UserScreen.filter"); });
    addChip(QStringLiteral("DISABLED"), [n] { spawn(n->setShowDisabled(true), "UserScreen.filter"); });
    auto* divider = new KvDivider(Qt::Vertical);
    divider->setFixedSize(1, 18);
    divider->setObjectName(QStringLiteral("chipDivider"));
    chips->addWidget(divider, 0, Qt::AlignVCenter);
    addChip(QStringLiteral("ALL ROLES"), [n] { spawn(n->setRoleFilter(std::nullopt), "UserScreen.filter"); });
    // Role 1 to 4 take the places 3 to 6 in chips_, after ACTIVE, DISABLED and ALL ROLES.
    for (int id = 1; id <= 4; ++id)
        addChip(pluralOf(roleLabel(id).toUpper()), [n, id] { spawn(n->setRoleFilter(id), "UserScreen.filter"); });
    chips->addStretch(1);
    sv.add(chips);
    v->addWidget(strip);

    // The bulk bar.
    bulkBar_ = new QWidget;
    bulkBar_->setObjectName(QStringLiteral("userBulkBar"));
    KvFormBuilder bh(KvFormBuilder::rowLayout(bulkBar_, QMargins(16, 8, 16, 8), 8));
    bulkCount_ = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700}), KvColor::ink);
    bh.add(bulkCount_);
    bh.stretch(1);
    bulkRole_ = KvButton::secondary(QStringLiteral("SET ROLE"), {}, true);
    bulkStatus_ = KvButton::secondary(QStringLiteral("DISABLE"), {}, true);
    auto* clear = KvButton::secondary(QStringLiteral("CLEAR"), {}, true);
    bh.add(bulkRole_);
    bh.add(bulkStatus_);
    bh.add(clear);
    connect(bulkRole_, &KvButtonBase::tapped, this, [this] { spawn(pickBulkRole(), "UserScreen.bulkRole"); });
    connect(bulkStatus_, &KvButtonBase::tapped, this, [this] { spawn(confirmBulkToggle(), "UserScreen.bulkToggle"); });
    connect(clear, &KvButtonBase::tapped, this, [n] { n->clearSelection(); });
    // Its room is kept while it is hidden, so a selection does not move the rows under the pointer.
    QSizePolicy keep = bulkBar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    bulkBar_->setSizePolicy(keep);
    bulkBar_->hide();
    v->addWidget(bulkBar_);

    // The body.
    auto* bodyHost = new QWidget;
    // Holds the loading indicator, the status view and the list, of which apply() shows one at a
    // time.
    body_ = new QStackedLayout(bodyHost);
    loading_ = new QWidget;
    auto* lv = new QVBoxLayout(loading_);
    lv->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    statusHost_ = new QWidget;
    statusLayout_ = new QVBoxLayout(statusHost_);
    list_ = adminListView(QStringLiteral("userList"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(true);
    model_ = new UserListModel(list_);
    list_->setModel(model_);
    auto* delegate = new UserRowDelegate(list_);
    list_->setItemDelegate(delegate);
    // The row number is turned into the user's id at once, since the number means something else
    // as soon as the rows change.
    connect(delegate, &UserRowDelegate::toggleRequested, this, [this, n](int row) { n->toggleUserSelection(model_->row(row).id); });
    connect(delegate, &UserRowDelegate::manageRequested, this,
            [this](int row) { spawn(manageUser(model_->row(row)), "UserScreen.manage"); });
    // Lets eventFilter() see the Enter key before the list does.
    list_->installEventFilter(this);
    body_->addWidget(loading_);
    body_->addWidget(statusHost_);
    listHost_ = new QWidget;
    KvFormBuilder lh(listHost_, QMargins(16, 16, 16, 8), -1);
    lh.add(list_);
    body_->addWidget(listHost_);
    v->addWidget(bodyHost, 1);

    pagerHost_ = new QVBoxLayout;
    pagerHost_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(pagerHost_);

    // Comes after the widgets are built, because apply() uses the search field, chips, bulk bar,
    // list and pager without checking for them.
    watch_ = container_.listen(userManagementProvider, [this](const UserManagementState& s) { apply(s); }, true);
    adminPageReloads(this, [n] { spawn(n->refresh(), "UserScreen.refresh"); });
}

UserScreen::~UserScreen() = default;

// Brings the screen into line with a state. It runs for each change and takes everything from the
// state, so it does not matter which action caused the change.
void UserScreen::apply(const UserManagementState& s) {
    search_->setValue(s.searchQuery);
    // In the order in which the constructor adds the chips. The first two exclude each other, as
    // do the five for the role: disabled users of role 2 mark the places 1 and 4.
    const bool flags[7] = {!s.showDisabled, s.showDisabled, !s.roleFilter, s.roleFilter == 1, s.roleFilter == 2, s.roleFilter == 3,
                           s.roleFilter == 4};
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(flags[i]);

    bulkBar_->setVisible(s.hasSelection());
    bulkCount_->setText(QString::number(s.selectedCount()) + QStringLiteral(" SELECTED"));
    // confirmBulkToggle() chooses its action by the same flag, so label and action have to be
    // changed together.
    bulkStatus_->setLabel(s.showDisabled ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"));

    // The rows go first, because setSelection() announces changes by going through the rows that
    // the model holds at that moment.
    model_->setRows(s.users);
    model_->setSelection(s.selectedUserIds);
    // The loading and error views are only for an empty list. Rows that are already there stay in
    // view during a reload, so the list does not flicker away at each refresh.
    if (s.users.empty()) {
        if (s.isLoading) {
            body_->setCurrentWidget(loading_);
        } else {
            KvStatusView::Options o;
            // An error goes before the empty text, since a failed load says nothing about whether
            // there are users.
            if (s.error) {
                o.icon = KvIcon::material(MaterialIcons::errorOutline);
                o.message = QStringLiteral("Couldn't load users");
                o.detail = *s.error;
                o.error = true;
                o.retry = true;
            } else {
                o.icon = KvIcon::material(MaterialIcons::inbox);
                o.message = userEmptyTitle(s);
            }
            // The old view is deleted before the new one is added, so the layout holds at most
            // one.
            delete status_;
            status_ = new KvStatusView(o);
            status_->setObjectName(QStringLiteral("userStatusView"));
            UserManagementNotifier* n = &container_.notifier(userManagementProvider);
            connect(status_, &KvStatusView::retryPressed, this, [n] { spawn(n->refresh(), "UserScreen.retry"); });
            statusLayout_->addWidget(status_);
            body_->setCurrentWidget(statusHost_);
        }
    } else {
        body_->setCurrentWidget(listHost_);
    }

    delete pager_;
    // Needed because a single page creates no pager: the next call would otherwise delete the same
    // pointer a second time.
    pager_ = nullptr;
    if (s.pageCount() > 1) {
        pager_ = new KvPaginationBar(s.currentPage, s.pageCount(), int(s.totalCount), QStringLiteral("USER"));
        // Pages count from 0, so there is a previous page from 1 on.
        pager_->previousButton()->setActive(s.currentPage >= 1);
        pager_->nextButton()->setActive(s.hasNextPage());
        UserManagementNotifier* n = &container_.notifier(userManagementProvider);
        connect(pager_, &KvPaginationBar::previousPressed, this, [n] { spawn(n->previousPage(), "UserScreen.previousPage"); });
        connect(pager_, &KvPaginationBar::nextPressed, this, [n] { spawn(n->nextPage(), "UserScreen.nextPage"); });
        pagerHost_->addWidget(pager_);
    }
}

void UserScreen::showSnack(const QString& text, SnackbarType type) {
    if (QWidget* w = window()) SnackbarMessenger::of(this)->show(new KvSnackBar(text, type, std::chrono::seconds(4), w));
}


// Enter opens the manage dialog for the current row, and true keeps the list from handling the key
// as well. Without a current row, and for other keys, the event takes its usual way; Space reaches
// the delegate like that.
bool UserScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = list_->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid() && current.row() < model_->rowCount()) {
            spawn(manageUser(model_->row(current.row())), "UserScreen.manage");
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

QCoro::Task<void> UserScreen::confirmBulkToggle() {
    QPointer<UserScreen> self(this);
    UserManagementNotifier* n = &container_.notifier(userManagementProvider);
    // A copy taken before the question. The direction is settled here, so the call that follows
    // matches the wording the user agreed to, even if the filter has changed in the meantime.
    const UserManagementState s = container_.read(userManagementProvider);
    const QString count = countOf(s.selectedCount(), QStringLiteral("user"));
    const bool enable = s.showDisabled;
    const QString title = enable ? QStringLiteral("Enable users") : QStringLiteral("Disable users");
    const QString message = enable
        ? QStringLiteral("Re-enable ") + count + QStringLiteral("? They can sign in again immediately.")
        : QStringLiteral("Disable ") + count + QStringLiteral("? They are signed out and cannot sign in until re-enabled.");
    const QString label = enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE");
    // Only disabling is styled as destructive.
    const bool yes = co_await confirmConsoleStep(this, title, message, label, !enable);
    // The screen may have been closed while the dialog was open, so self is checked before the
    // notifier is called.
    if (!yes || !self) co_return;
    std::exception_ptr failure;
    try {
        if (enable) co_await n->bulkEnableSelected();
        else co_await n->bulkDisableSelected();
    } catch (...) {
        failure = std::current_exception();
    }
    // Success has no message here. On failure the screen is checked once more, since the update
    // was awaited as well.
    if (failure && self) self->showSnack(QStringLiteral("Couldn't update: ") + friendlyGraphQLError(failure), SnackbarType::error);
}

QCoro::Task<void> UserScreen::pickBulkRole() {
    QPointer<UserScreen> self(this);
    UserManagementNotifier* n = &container_.notifier(userManagementProvider);
    const QString count = countOf(container_.read(userManagementProvider).selectedCount(), QStringLiteral("user"));
    KvDialog::Options options;
    options.width = 400;
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    // Declared before the rows, because their callback needs the dialog and the dialog needs the
    // rows. The callback holds a reference and reads the pointer only on a tap, when the dialog
    // has been assigned; the variable stays alive in the coroutine as long as show() is awaited.
    KvDialog* picker = nullptr;
    QWidget* rows = usersRoleOptions(std::nullopt, [&picker](int id) { closeRouteOf(picker, id); });
    picker = new KvDialog(QStringLiteral("Set role for ") + count, KvDialog::body(rows), options);
    picker->setObjectName(QStringLiteral("bulkRolePicker"));
    // Closes without a role, which the check after show() treats as a cancel.
    QObject::connect(picker, &KvDialog::secondaryPressed, picker, [picker] { closeRouteOf(picker, {}); });
    const std::optional<int> role = co_await picker->show<int>(this);
    // apply() hides the bar when the selection becomes empty, so a hidden bar means there is no
    // longer anyone to change, and the question is left out.
    if (!role || !self || !self->bulkBar_->isVisible()) co_return;
    // A second dialog follows the choice, so one tap on a role is not enough to change several
    // users. Role 4 is styled as destructive and carries the warning.
    const bool yes = co_await confirmConsoleStep(this, QStringLiteral("Change role"), usersRoleChangeMessage(count, *role),
                                                 QStringLiteral("CHANGE"), *role == 4);
    if (!yes || !self) co_return;
    std::exception_ptr failure;
    try {
        co_await n->bulkUpdateRolesForSelected(*role);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) self->showSnack(QStringLiteral("Couldn't change roles: ") + friendlyGraphQLError(failure), SnackbarType::error);
}

// Runs in three steps: a dialog returns the choice, a second one confirms it, and the notifier
// carries it out. The row is a copy, because the list may be reloaded while the dialogs are open,
// and a reference into the model could then dangle.
QCoro::Task<void> UserScreen::manageUser(AdminUserRow row) {
    QPointer<UserScreen> self(this);
    UserManagementNotifier* n = &container_.notifier(userManagementProvider);
    const QString name = row.displayName();
    enum class Pick { none, role, reset, status, remove };
    // The dialog's answer. The role counts only with Pick::role; the other actions pass 0.
    struct Choice {
        Pick pick = Pick::none;
        int role = 0;
    };
    auto* content = new QWidget;
    KvFormBuilder v(content, {}, 8);
    // Filled in further down; the callbacks hold a reference to it, as in pickBulkRole(), and read
    // it only on a tap.
    KvDialog* dialog = nullptr;
    v.add(new KvOverline(QStringLiteral("ROLE")));
    const int current = row.roleId;
    v.add(usersRoleOptions(current, [&dialog, current](int id) {
        // A tap on the role the user already has does nothing and leaves the dialog open.
        if (id != current) closeRouteOf(dialog, Choice{Pick::role, id});
    }));
    v.gap(6);
    v.add(new KvOverline(QStringLiteral("ACTIONS")));
    // The helper itself is used only within this function, but the callback it connects lives on
    // with the row, so that one copies the pick and refers to nothing but the dialog variable.
    auto action = [&](const QString& title, const QString& description, Pick pick, std::optional<KvColor> color, const char* objectName) {
        auto* r = new KvOptionRow(title, description, false, color);
        r->setObjectName(QString::fromLatin1(objectName));
        QObject::connect(r, &KvOptionRow::tapped, r, [&dialog, pick] { closeRouteOf(dialog, Choice{pick, 0}); });
        v.add(r);
    };
    action(QStringLiteral("Send password reset"), QStringLiteral("Puts the account into Cognito's reset flow"), Pick::reset, std::nullopt,
           "resetAction");
    // Both variants return the same pick and share one object name; which way the change goes is
    // read from row.disabled again below.
    if (row.disabled)
        action(QStringLiteral("Re-enable account"), QStringLiteral("They can sign in again immediately"), Pick::status, std::nullopt,
               "statusAction");
    else
        action(QStringLiteral("Disable account"), QStringLiteral("Signs them out and blocks sign-in — reversible"), Pick::status,
               std::nullopt, "statusAction");
    action(QStringLiteral("Delete permanently"), QStringLiteral("Removes the sign-in and the user row — irreversible"), Pick::remove,
           KvColor::red, "deleteAction");
    KvDialog::Options options;
    options.width = 440;
    options.secondary = KvDialogAction{.label = QStringLiteral("CLOSE")};
    dialog = new KvDialog(name, KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("manageUserDialog"));
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, {}); });
    const std::optional<Choice> choice = co_await dialog->show<Choice>(this);
    // CLOSE brings no choice, and after the wait the screen may be gone; either ends the matter
    // here.
    if (!choice || !self) co_return;

    // The cases only fill in these four, and the messages are shown in one place after the switch.
    // That way a single check of self covers the end of each action.
    QString prefix;
    std::exception_ptr failure;
    QString sentTo;
    bool resetDone = false;
    switch (choice->pick) {
    case Pick::role: {
        // Falls back to a neutral wording when the present role has no name, so the sentence stays
        // whole: "Move … from their role to …?".
        const QString from = UserRoles::nameOf(row.roleId).value_or(QStringLiteral("their role"));
        const bool yes = co_await confirmConsoleStep(this, QStringLiteral("Change role"),
                                                     usersRoleChangeMessage(name + QStringLiteral(" from ") + from, choice->role),
                                                     QStringLiteral("CHANGE"), choice->role == 4);
        if (!yes || !self) co_return;
        prefix = QStringLiteral("Couldn't change role");
        try {
            co_await n->setRole(row.id, choice->role);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    case Pick::reset: {
        const bool yes = co_await confirmConsoleStep(this, QStringLiteral("Reset password"),
                                                     QStringLiteral("Send ") + name + QStringLiteral(" a password reset?"), QStringLiteral("SEND"));
        if (!yes || !self) co_return;
        prefix = QStringLiteral("Couldn't send the reset");
        try {
            // The notifier returns where the reset went, which the message repeats. The separate
            // flag marks success, so it does not hang on that text being non-empty.
            sentTo = co_await n->resetPassword(row.id);
            resetDone = true;
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    case Pick::status: {
        const QString title = row.disabled ? QStringLiteral("Re-enable account") : QStringLiteral("Disable account");
        const QString message = row.disabled ? QStringLiteral("Re-enable ") + name + QLatin1Char('?')
                                             : QStringLiteral("Disable ") + name + QStringLiteral("? They cannot sign in until re-enabled.");
        const QString label = row.disabled ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE");
        // Disabling is styled as destructive, enabling is not.
        const bool yes = co_await confirmConsoleStep(this, title, message, label, !row.disabled);
        if (!yes || !self) co_return;
        prefix = QStringLiteral("Couldn't update the account");
        try {
            // Decided by the copied row, so the call does what the dialog offered even if the list
            // has changed since.
            if (row.disabled) co_await n->enableUser(row.id);
            else co_await n->disableUser(row.id);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    case Pick::remove: {
        // The only action confirmed by a typed word instead of confirmConsoleStep(), as it cannot
        // be undone.
        KvDialog* confirm = makeDeleteUserDialog(name);
        const std::optional<bool> yes = co_await confirm->show<bool>(this);
        // A dialog closed without an answer counts as a no here too.
        if (!yes.value_or(false) || !self) co_return;
        prefix = QStringLiteral("Couldn't delete the account");
        try {
            co_await n->removeUser(row);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    // The default of Choice, which no row of the dialog returns; it is listed so that the switch
    // covers each value.
    case Pick::none: co_return;
    }
    if (!self) co_return;
    // The prefix names the step that failed and the error text follows it. Of the successful
    // actions only a reset is announced; the others end without a message.
    if (failure) self->showSnack(prefix + QStringLiteral(": ") + friendlyGraphQLError(failure), SnackbarType::error);
    else if (resetDone) self->showSnack(QStringLiteral("Reset sent to ") + sentTo, SnackbarType::success);
}

} // namespace kv
