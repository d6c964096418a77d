/*
 * Paints accounts as cards in a list and carries out the actions on them: setting the
 * organisation, changing a role, removing a member and re-sending an invitation. Provider state
 * enters through apply() and fills AccountListModel, where row 0 is a placeholder for the totals
 * and each later row is one account. AccountCardDelegate derives heights, button areas and drawing
 * from shared numbers, and an action is identified by its index in actions(). Mouse and keyboard
 * both end in trigger(), which copies the account and spawns a coroutine that awaits the notifier
 * and reports in a snackbar.
 */
#include "app/pages/admin/accounts/accounts_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/pages/admin/users/user_screen.h"
#include "app/pages/admin/console_message_view.h"
#include "app/providers/admin/account_oversight_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "app/utils/error_texts.h"
#include "app/utils/mutation_failure.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// cardHeight(), actions() and paint() all build on these numbers. A size changed in only one of
// the three would move the drawn buttons away from their click areas or cut the card off.
constexpr int kAccountsCardGap = 10;      // under each card
constexpr int kAccountsCardPadding = 16;
constexpr int kAccountsTitleHeight = 20;
constexpr int kAccountsSubtitleHeight = 16;
constexpr int kAccountsOrgRowHeight = 30;
constexpr int kAccountsMemberLabelHeight = 18;
constexpr int kAccountsMemberLineHeight = 26;
constexpr int kAccountsMemberGap = 12;

// The order matters: the role dialog works with indexes into this list and takes index 0 to be the
// owner. The strings are also the values handed to updateMemberRole().
const QStringList kAccountsMemberRoles = {QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("member")};

TextStyle accountsButtonStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }
TextStyle accountsTitleStyle() { return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}); }
TextStyle accountsSmallStyle() { return KvTheme::sansStyle({.fontSize = 11}); }
TextStyle accountsTextStyle() { return KvTheme::sansStyle({.fontSize = 12}); }

// Decides whether a card is 18 taller, 2 of gap and 16 of text. Every vertical position below the
// title depends on it.
bool accountsHasSubtitle(const AdminAccount& a) { return !accountSubtitle(a).isEmpty(); }

// The label is drawn centred, so the extra 24 leaves about 12 on each side.
int accountsButtonWidth(const QString& label) { return int(KvText::measure(accountsButtonStyle(), label).width()) + 24; }

KvChipTone accountsStatusTone(MemberStatus s) {
    switch (s) {
    case MemberStatus::active: return KvChipTone::green;
    case MemberStatus::invited: return KvChipTone::defaultTone;
    case MemberStatus::expired: return KvChipTone::amber;
    case MemberStatus::declined: return KvChipTone::red;
    }
    return KvChipTone::defaultTone;
}

// The top of the first member row in a card.
int accountsMembersTop(const QRect& card, const AdminAccount& a) {
    // For a card at top 0 with a subtitle the organisation row starts at 16 + 20 + 18 + 10 = 64,
    // and the members at 64 + 30 + 12 + 1 + 12 = 119. The 1 is the divider line. Without a
    // subtitle both are 18 less.
    int y = card.top() + kAccountsCardPadding + kAccountsTitleHeight + (accountsHasSubtitle(a) ? 2 + kAccountsSubtitleHeight : 0) + 10;
    return y + kAccountsOrgRowHeight + 12 + 1 + 12;
}

QRect accountsOrgRow(const QRect& card, const AdminAccount& a) {
    // The same sum as the first step of accountsMembersTop(); the two must stay equal, or the
    // members would overlap the organisation row or drift from it.
    const int y = card.top() + kAccountsCardPadding + kAccountsTitleHeight + (accountsHasSubtitle(a) ? 2 + kAccountsSubtitleHeight : 0) + 10;
    return QRect(card.left() + kAccountsCardPadding, y, card.width() - 2 * kAccountsCardPadding, kAccountsOrgRowHeight);
}

QWidget* accountsDialogText(const QString& text, KvColor color = KvColor::inkMuted) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), color);
    l->setReadableOn(KvColor::surface);
    return l;
}

// The carried text of a MutationFailure, else the backend's messages.
QString accountsErrorText(const std::exception_ptr& failure) {
    // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null,
    // so callers first check that a failure was caught. Other exception types fall through the
    // empty handler to the general text.
    try {
        std::rethrow_exception(failure);
    } catch (const MutationFailure& e) {
        return e.message;
    } catch (...) {
    }
    return friendlyGraphQLError(failure);
}

} // namespace

// Missing parts leave no stray separator, and with neither an email nor a creation date the result
// is empty, which removes the subtitle line from the card's height.
QString accountSubtitle(const AdminAccount& account) {
    QStringList parts;
    if (account.ownerEmail && !account.ownerEmail->isEmpty()) parts << *account.ownerEmail;
    if (account.createdAt) parts << QStringLiteral("since ") + formatMonth(*account.createdAt);
    return parts.join(QStringLiteral(" · "));
}

// An empty string counts as missing, so the invited email, then the user id, then the fallback is
// used. Callers choose a fallback that fits its place, such as "this member" within a sentence or
// a dash on the card.
QString memberName(const AccountMemberSummary& member, const QString& fallback) {
    if (member.invitedEmail && !member.invitedEmail->isEmpty()) return *member.invitedEmail;
    if (member.userId && !member.userId->isEmpty()) return *member.userId;
    return fallback;
}

QString memberStatusLabel(MemberStatus status) {
    switch (status) {
    case MemberStatus::active: return QStringLiteral("Active");
    case MemberStatus::invited: return QStringLiteral("Invited");
    case MemberStatus::expired: return QStringLiteral("Expired");
    case MemberStatus::declined: return QStringLiteral("Declined");
    }
    return {};
}

// A role outside the known three reads "Member" in messages, while the card paints the raw role
// string.
QString memberRoleLabel(const QString& role) {
    if (role == QLatin1String("owner")) return QStringLiteral("Owner");
    if (role == QLatin1String("admin")) return QStringLiteral("Admin");
    return QStringLiteral("Member");
}

// Once the member is known to be an owner, a count of exactly 1 means it is this one, provided the
// member comes from the same account. Status is not looked at, so an invited owner counts too.
bool isLastOwner(const AdminAccount& account, const AccountMemberSummary& member) {
    if (member.role != QLatin1String("owner")) return false;
    return std::count_if(account.members.begin(), account.members.end(),
                         [](const AccountMemberSummary& m) { return m.role == QLatin1String("owner"); }) == 1;
}

QString removeMemberMessage(const AdminAccount& account, const AccountMemberSummary& member) {
    return QStringLiteral("Remove ") + memberName(member, QStringLiteral("this member")) + QStringLiteral(" from ") + adminAccountLabel(account) +
           QStringLiteral("? Access stops immediately.");
}

// An empty address gives the short message, so the text does not end in "to" with nothing after
// it.
QString resentMessage(const QString& address) {
    return address.isEmpty() ? QStringLiteral("Invitation re-sent") : QStringLiteral("Invitation re-sent to ") + address;
}

// ---- the list -------------------------------------------------------------------------------

namespace {
// The prefix keeps an account id from ever equalling the key of the totals row. setAccounts()
// builds the same prefixed key for its lookup, so both places must change together.
QString accountRowKey(const AccountListRow& r) { return r.account ? QStringLiteral("a:") + r.account->id : QStringLiteral("totals"); }
} // namespace

AccountListModel::AccountListModel(QObject* parent) : KvRowsModel<AccountListRow>(&accountRowKey, parent) {}

QVariant AccountListModel::rowData(const AccountListRow& r, int, int role) const {
    // The totals row has no text of its own and only reports the height set by setTotalsHeight().
    // Account rows report no size here, since the delegate computes theirs.
    if (!r.account) {
        if (role == Qt::SizeHintRole) return QSize(0, totalsHeight_);
        return {};
    }
    const AdminAccount& a = *r.account;
    if (role == Qt::DisplayRole) return adminAccountLabel(a);
    // Reads like "Riverside, no organisation, 1 member", which gives assistive tools the content
    // that the delegate only paints.
    if (role == Qt::AccessibleTextRole) {
        QString text = adminAccountLabel(a) + QStringLiteral(", ") + a.organisationName.value_or(QStringLiteral("no organisation"));
        text += QStringLiteral(", ") + QString::number(a.members.size()) + (a.members.size() == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
        return text;
    }
    return {};
}

Qt::ItemFlags AccountListModel::flags(const QModelIndex& index) const {
    // Without flags the totals row can be neither selected nor made current by the user, which
    // matches the keyboard code that starts at row 1.
    if (!index.isValid() || isTotalsRow(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void AccountListModel::setAccounts(const std::vector<AdminAccount>& accounts) {
    std::vector<AccountListRow> next;
    // With no accounts the model is left without any row, so the totals placeholder disappears as
    // well. Otherwise account i of the input lands in row i + 1.
    if (!accounts.empty()) {
        next.reserve(accounts.size() + 1);
        next.push_back({});
        for (const AdminAccount& a : accounts) next.push_back({a});
    }
    // Must run before setRows(), which replaces the old accounts that the new ones are compared
    // with. Only accounts present in both lists matter, for instance one that has gained a member;
    // the test for a row above 0 leaves out the others.
    bool heights = false;
    for (const AdminAccount& a : accounts) {
        const int at = rowOf(QStringLiteral("a:") + a.id);
        heights = heights || (at > 0 && AccountCardDelegate::cardHeight(account(at)) != AccountCardDelegate::cardHeight(a));
    }
    setRows(std::move(next));
    // The layout signals make the view arrange its items again and ask for new size hints, so a
    // card that grew does not overlap the next one.
    if (heights) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void AccountListModel::setTotalsHeight(int height) {
    // A repeated report of the same height ends here and does not trigger another layout.
    if (height == totalsHeight_) return;
    totalsHeight_ = height;
    // With no rows there is nothing to arrange; the stored height is used once rows arrive.
    if (size() > 0) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

AccountCardDelegate::AccountCardDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {
    // paint() indexes toneChips_ with the tone cast to int, so this order must match the values of
    // KvChipTone. The chips stay hidden and serve only as a source of colours; the view is their
    // parent and deletes them.
    const KvChipTone tones[5] = {KvChipTone::defaultTone, KvChipTone::accent, KvChipTone::red, KvChipTone::amber, KvChipTone::green};
    for (int i = 0; i < 5; ++i) {
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

// With a subtitle and two members: 16 + 20 + 18 + 10 + 30 = 94 down to the organisation row, 25
// for the divider, 2 × 48 for the members, 12 between them and 16 at the bottom, 243 in all. The
// width plays no part, because long text is shortened and not wrapped.
int AccountCardDelegate::cardHeight(const AdminAccount& a) {
    int h = kAccountsCardPadding + kAccountsTitleHeight + (accountsHasSubtitle(a) ? 2 + kAccountsSubtitleHeight : 0) + 10 + kAccountsOrgRowHeight;
    // The empty case also protects the sum in the other branch, where size() - 1 on an unsigned
    // zero would wrap around.
    if (a.members.empty()) h += 10 + kAccountsMemberLabelHeight;
    else h += 12 + 1 + 12 + int(a.members.size()) * (kAccountsMemberLabelHeight + 4 + kAccountsMemberLineHeight) + int(a.members.size() - 1) * kAccountsMemberGap;
    return h + kAccountsCardPadding;
}

QSize AccountCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (AccountListModel::isTotalsRow(index.row())) return index.data(Qt::SizeHintRole).toSize();
    const auto* model = static_cast<const AccountListModel*>(index.model());
    // The item is 10 taller than its card. paint() and actions() take the card's height from
    // cardHeight(), so that strip stays empty and separates the cards.
    return {option.rect.width(), cardHeight(model->account(index.row())) + kAccountsCardGap};
}

// The order is a contract: the organisation button comes first, then the buttons of each member in
// turn. With an active and an invited member the indexes are 0 organisation, 1 ROLE, 2 REMOVE, 3
// RESEND, 4 ROLE, 5 REMOVE. Painting, hit testing, keyboard focus and trigger() all count by it.
std::vector<AccountCardAction> AccountCardDelegate::actions(const QRect& item, const AdminAccount& a) {
    std::vector<AccountCardAction> out;
    const QRect card(item.left(), item.top(), item.width(), cardHeight(a));
    const QRect org = accountsOrgRow(card, a);
    const QString orgLabel = a.organisationId ? QStringLiteral("CHANGE ORGANISATION") : QStringLiteral("ASSIGN ORGANISATION");
    const int ow = accountsButtonWidth(orgLabel);
    // QRect::right() is the last pixel inside, hence the + 1. A row from 16 to 383 and a button
    // 100 wide give a left edge of 284. The member index -1 marks an action on the account itself.
    out.push_back({AccountAction::organisation, -1, QRect(org.right() + 1 - ow, org.top(), ow, kAccountsOrgRowHeight), orgLabel});
    int y = accountsMembersTop(card, a);
    for (size_t m = 0; m < a.members.size(); ++m) {
        const AccountMemberSummary& member = a.members[m];
        const int line = y + kAccountsMemberLabelHeight + 4;
        // Steps over the role text and the status chip, which is its label plus 16, with a gap of
        // 10 after each. paint() places the chip with the same sums, so the buttons start right
        // behind it.
        int x = card.left() + kAccountsCardPadding;
        x += int(KvText::measure(accountsTextStyle(), member.role).width()) + 10;
        x += int(KvText::measure(accountsButtonStyle(), memberStatusLabel(member.status).toUpper()).width()) + 16 + 10;
        // Places a button at x and moves x on by its width and a gap of 8, so leaving out RESEND
        // lets the others close up.
        auto add = [&](AccountAction kind, const QString& label) {
            const int w = accountsButtonWidth(label);
            out.push_back({kind, int(m), QRect(x, line, w, kAccountsMemberLineHeight), label});
            x += w + 8;
        };
        // Only an invitation that is still open or has run out can be sent again; active and
        // declined members get just the other two buttons.
        if (member.status == MemberStatus::invited || member.status == MemberStatus::expired) add(AccountAction::resend, QStringLiteral("RESEND"));
        add(AccountAction::role, QStringLiteral("ROLE"));
        add(AccountAction::remove, QStringLiteral("REMOVE"));
        y += kAccountsMemberLabelHeight + 4 + kAccountsMemberLineHeight + kAccountsMemberGap;
    }
    return out;
}

void AccountCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The space is left blank because the totals grid lies over this row as a real widget.
    if (AccountListModel::isTotalsRow(index.row())) return;
    const auto* model = static_cast<const AccountListModel*>(index.model());
    const AdminAccount& a = model->account(index.row());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), cardHeight(a));
    const bool focused = option.state & QStyle::State_HasFocus;
    const QColor fill = focused ? t.raised : t.surface;
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    KvPaint::box(*p, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, focused ? t.lineStrong : t.line);
    const int left = card.left() + kAccountsCardPadding;
    const int width = card.width() - 2 * kAccountsCardPadding;
    // Shortens text with an ellipsis to the width of its rectangle, so a long name cannot run into
    // the buttons or out of the card.
    auto text = [&](const QRect& r, const TextStyle& style, const QColor& color, const QString& s, bool italic = false) {
        QFont f = style.font();
        f.setItalic(italic);
        p->setFont(f);
        p->setPen(t.readable(color, fill));
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(s, Qt::ElideRight, r.width()));
    };
    int y = card.top() + kAccountsCardPadding;
    text(QRect(left, y, width, kAccountsTitleHeight), accountsTitleStyle(), t.ink, adminAccountLabel(a));
    y += kAccountsTitleHeight;
    if (accountsHasSubtitle(a)) text(QRect(left, y + 2, width, kAccountsSubtitleHeight), accountsSmallStyle(), t.inkSubtle, accountSubtitle(a));

    // Takes the item rectangle just as editorEvent() does, so what is drawn and what can be
    // clicked come from the same computation.
    const std::vector<AccountCardAction> acts = actions(option.rect, a);
    const QRect org = accountsOrgRow(card, a);
    // acts[0] is the organisation button, which actions() puts first for every account. On a very
    // narrow card the remaining width could be negative, so it stops at 0.
    const int orgTextWidth = std::max(0, acts[0].rect.left() - 12 - left);
    if (a.organisationName) text(QRect(left, org.top(), orgTextWidth, org.height()), accountsTextStyle(), t.inkMuted, *a.organisationName);
    else text(QRect(left, org.top(), orgTextWidth, org.height()), accountsTextStyle(), t.inkSubtle, QStringLiteral("No organisation"), true);

    if (a.members.empty()) {
        text(QRect(left, org.bottom() + 1 + 10, width, kAccountsMemberLabelHeight), accountsTextStyle(), t.inkSubtle, QStringLiteral("No members yet"));
    } else {
        p->fillRect(QRect(left, org.bottom() + 1 + 12, width, 1), t.line);
        int my = accountsMembersTop(card, a);
        for (const AccountMemberSummary& m : a.members) {
            text(QRect(left, my, width, kAccountsMemberLabelHeight), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), t.ink,
                 memberName(m, QStringLiteral("—")));
            const int line = my + kAccountsMemberLabelHeight + 4;
            // int() cuts off the fraction, and a rectangle that is slightly too narrow would make
            // the role end in an ellipsis. The extra pixel prevents that and is taken off again
            // for the chip: a text 40.6 wide gets 41, and the chip starts at left + 50.
            const int roleWidth = int(KvText::measure(accountsTextStyle(), m.role).width()) + 1;
            text(QRect(left, line, roleWidth, kAccountsMemberLineHeight), accountsTextStyle(), t.inkMuted, m.role);
            const QString status = memberStatusLabel(m.status).toUpper();
            const QSizeF s = KvText::measure(accountsButtonStyle(), status);
            const KvChip* chip = toneChips_[int(accountsStatusTone(m.status))];
            // Centres the chip on the member line: a status text 10 high gives a chip 18 high, set
            // (26 - 18) / 2 = 4 below the line's top.
            const QRect chipRect(left + roleWidth - 1 + 10, line + (kAccountsMemberLineHeight - int(s.height() + 8)) / 2, int(s.width()) + 16, int(s.height()) + 8);
            KvPaint::box(*p, chipRect, 8, chip->fillColor(), chip->borderColor());
            KvText::draw(*p, chipRect, accountsButtonStyle().copyWith({.color = chip->textColor()}), status, {.alignment = Qt::AlignCenter});
            my += kAccountsMemberLabelHeight + 4 + kAccountsMemberLineHeight + kAccountsMemberGap;
        }
    }
    // The buttons, the focused one ringed while the list has the focus.
    for (size_t i = 0; i < acts.size(); ++i) {
        const AccountCardAction& act = acts[i];
        // focusedAction_ is one number for the whole list, so it only counts on the card that
        // holds the focus.
        const bool ringed = focused && int(i) == focusedAction_;
        KvPaint::box(*p, QRectF(act.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, ringed ? t.raised2 : QColor(Qt::transparent),
                     ringed ? t.accent : t.lineStrong);
        if (ringed) KvPaint::box(*p, QRectF(act.rect).adjusted(-2.5, -2.5, 2.5, 2.5), 6, QColor(Qt::transparent), t.accent);
        KvText::draw(*p, act.rect, accountsButtonStyle().copyWith({.color = t.readable(t.ink, ringed ? t.raised2 : fill)}), act.label,
                     {.alignment = Qt::AlignCenter});
    }
    p->restore();
}

// Returns true only for a left-button release on one of the card's buttons. Everything else is
// left to the view, so a click elsewhere on the card still selects it.
bool AccountCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease || AccountListModel::isTotalsRow(index.row())) return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const auto* accounts = static_cast<const AccountListModel*>(model);
    const std::vector<AccountCardAction> acts = actions(option.rect, accounts->account(index.row()));
    for (size_t i = 0; i < acts.size(); ++i) {
        if (!acts[i].rect.contains(me->position().toPoint())) continue;
        // Keeps the keyboard position in step with the mouse: after a click the arrow keys go on
        // from the clicked button.
        focusedAction_ = int(i);
        emit actionRequested(index.row(), int(i));
        return true;
    }
    return false;
}

// ---- dialogs --------------------------------------------------------------------------------

KvDialog* makeOrganisationDialog(const AdminAccount& account, const std::vector<AdminOrganisation>& organisations) {
    // Builds a dialog with two modes in one stack, a list to choose from and a form for a new
    // name. It closes with an OrgChoice that carries an id, a name to create, or neither of them
    // for no organisation; CANCEL closes it without a choice.
    const QString label = adminAccountLabel(account);
    auto* modes = new QStackedWidget;
    modes->setObjectName(QStringLiteral("organisationModes"));

    // Choosing.
    auto* choosing = new QWidget;
    choosing->setObjectName(QStringLiteral("choosingMode"));
    auto* cv = new QVBoxLayout(choosing);
    cv->setContentsMargins(20, 14, 20, 14);
    cv->setSpacing(12);
    auto* rows = new QWidget;
    auto* rv = new QVBoxLayout(rows);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    auto* none = new KvOptionRow(QStringLiteral("No organisation"), std::nullopt, !account.organisationId, KvColor::amber);
    none->setObjectName(QStringLiteral("noOrganisationOption"));
    rv->addWidget(none);
    // The rows are built before the dialog exists, so they are kept with their organisations and
    // connected further down, where the dialog can serve as context.
    std::vector<std::pair<KvOptionRow*, AdminOrganisation>> orgRows;
    for (const AdminOrganisation& o : organisations) {
        auto* row = new KvOptionRow(o.name, std::nullopt, account.organisationId == o.id);
        row->setObjectName(QStringLiteral("organisationOption"));
        rv->addWidget(row);
        orgRows.emplace_back(row, o);
    }
    rv->addStretch(1);
    cv->addWidget(new KvScrollArea(rows, Qt::Vertical), 1);
    auto* createNew = KvButton::secondary(QStringLiteral("+ CREATE NEW ORGANISATION"));
    createNew->setObjectName(QStringLiteral("createNewOrganisation"));
    cv->addWidget(createNew, 0, Qt::AlignLeft);
    modes->addWidget(choosing);

    // Creating.
    auto* creating = new QWidget;
    creating->setObjectName(QStringLiteral("creatingMode"));
    auto* kv = new QVBoxLayout(creating);
    kv->setContentsMargins(20, 18, 20, 18);
    auto* field = new KvFormField(QStringLiteral("Organisation name"), {.hint = QStringLiteral("e.g. Riverside Athletic Club")});
    field->setObjectName(QStringLiteral("organisationNameField"));
    kv->addWidget(field);
    kv->addStretch(1);
    modes->addWidget(creating);

    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("CREATE & ASSIGN"), .enabled = false};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("ORGANISATION — ") + label, modes, options);
    dialog->setObjectName(QStringLiteral("organisationDialog"));
    // The primary button belongs to the form only, so it starts hidden while the list is shown.
    dialog->primaryButton()->hide();

    QObject::connect(none, &KvOptionRow::tapped, dialog,
                     [dialog] { closeRouteOf(dialog, OrgChoice{std::nullopt, std::nullopt, QStringLiteral("no organisation")}); });
    for (const auto& [row, org] : orgRows) {
        // Each handler holds its own copy, because orgRows ends with this function while the
        // dialog lives on.
        const AdminOrganisation o = org;
        QObject::connect(row, &KvOptionRow::tapped, dialog, [dialog, o] { closeRouteOf(dialog, OrgChoice{o.id, std::nullopt, o.name}); });
    }
    // The stack is as high as the mode shown: 360 for the list, the form's own height else.
    auto fit = [modes, choosing, creating](bool listShown) {
        // A stacked widget takes its size from the largest of its pages, hidden ones included. The
        // Ignored policy removes the page not shown from that sum, and the list's fixed 360 has to
        // be lifted too, or the short form would stay as high as the list.
        choosing->setMinimumHeight(listShown ? 360 : 0);
        choosing->setMaximumHeight(listShown ? 360 : QWIDGETSIZE_MAX);
        choosing->setSizePolicy(listShown ? QSizePolicy::Preferred : QSizePolicy::Ignored, listShown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        creating->setSizePolicy(listShown ? QSizePolicy::Ignored : QSizePolicy::Preferred, listShown ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        modes->setCurrentWidget(listShown ? choosing : creating);
        modes->updateGeometry();
    };
    fit(true);
    // Undoes everything that showCreating() sets: title, width, primary button and the label of
    // the secondary one. A property changed in one of them needs its counterpart in the other.
    auto showChoosing = [dialog, fit, label] {
        fit(true);
        dialog->setTitle(QStringLiteral("ORGANISATION — ") + label);
        dialog->setWidth(520);
        dialog->primaryButton()->hide();
        dialog->secondaryButton()->setLabel(QStringLiteral("CANCEL"));
    };
    auto showCreating = [dialog, fit, field] {
        fit(false);
        dialog->setTitle(QStringLiteral("NEW ORGANISATION"));
        dialog->setWidth(420);
        dialog->primaryButton()->show();
        // The field keeps its text when the user goes back to the list, so the button state is
        // worked out again on each entry and not just reset.
        dialog->primaryButton()->setActive(!field->text().trimmed().isEmpty());
        dialog->secondaryButton()->setLabel(QStringLiteral("BACK"));
        if (QWidget* e = field->editor()) e->setFocus(Qt::OtherFocusReason);
    };
    QObject::connect(createNew, &KvButtonBase::tapped, dialog, showCreating);
    QObject::connect(field, &KvFormField::changed, dialog,
                     [dialog](const QString& text) { dialog->primaryButton()->setActive(!text.trimmed().isEmpty()); });
    auto create = [dialog, field, modes, creating] {
        const QString name = field->text().trimmed();
        // Return in the field gets here without passing the button, so its active state is no
        // guard; the mode and the trimmed name are checked again.
        if (modes->currentWidget() != creating || name.isEmpty()) return;
        closeRouteOf(dialog, OrgChoice{std::nullopt, name, name});
    };
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, create);
    if (auto* edit = qobject_cast<QLineEdit*>(field->editor())) QObject::connect(edit, &QLineEdit::returnPressed, dialog, create);
    // One button with two meanings: in the form it is BACK and returns to the list, in the list it
    // is CANCEL and closes the dialog without a choice.
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog, modes, creating, showChoosing] {
        if (modes->currentWidget() == creating) showChoosing();
        else closeRouteOf(dialog, {});
    });
    return dialog;
}

// Closes with the chosen role string. Pressing SAVE without a new choice returns the member's
// present role, which openRoleDialog() treats as no change.
KvDialog* makeRoleDialog(const AccountMemberSummary& member) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addWidget(accountsDialogText(memberName(member, QStringLiteral("This member"))));
    std::optional<int> current;
    // A role outside the known list leaves current empty. The field then shows the raw string as
    // fallback text, and no entry is preselected in its place.
    if (const qsizetype i = kAccountsMemberRoles.indexOf(member.role); i >= 0) current = int(i);
    QStringList labels;
    for (const QString& r : kAccountsMemberRoles) labels << memberRoleLabel(r);
    auto* field = new KvDropdownField(QStringLiteral("Role"), labels, current);
    field->setObjectName(QStringLiteral("roleField"));
    if (!current) field->setFallbackText(member.role);
    v->addWidget(field);
    auto* note = KvLabel::wrapping(QStringLiteral("Owner has full control of this account, including its other members."),
                                   KvTheme::sansStyle({.fontSize = 12, .height = 1.5}), KvColor::amber);
    note->setObjectName(QStringLiteral("ownerNote"));
    note->setReadableOn(KvColor::surface);
    // Index 0 is the owner. An empty optional does not equal 0, so the note stays hidden for an
    // unknown role.
    note->setVisible(current == 0);
    v->addWidget(note);
    KvDialog::Options options;
    options.width = 400;
    options.primary = KvDialogAction{.label = QStringLiteral("SAVE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("MEMBER ROLE"), KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("roleDialog"));
    QObject::connect(field, &KvDropdownField::changed, dialog, [field, note](int i) {
        // The handler itself writes the choice into the field, and SAVE reads it from there.
        field->setValue(i);
        note->setVisible(i == 0);
    });
    const QString role = member.role;
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog, field, role] {
        const std::optional<int> i = field->value();
        // The range check guards the list access; with no valid index the old role is passed on
        // unchanged.
        closeRouteOf(dialog, i && *i >= 0 && *i < kAccountsMemberRoles.size() ? kAccountsMemberRoles[*i] : role);
    });
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, {}); });
    return dialog;
}

KvDialog* makeRemoveMemberDialog(const AdminAccount& account, const AccountMemberSummary& member) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(accountsDialogText(removeMemberMessage(account, member)));
    // Removing the last owner is allowed, but only after this added warning.
    if (isLastOwner(account, member)) {
        QWidget* warning = accountsDialogText(QStringLiteral("This is the only owner on this account. Removing them leaves the account "
                                                             "without one — assign a new owner afterwards."),
                                              KvColor::amber);
        warning->setObjectName(QStringLiteral("lastOwnerWarning"));
        v->addWidget(warning);
    }
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("REMOVE"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("REMOVE MEMBER"), KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("removeMemberDialog"));
    // The buttons give the yes or no that confirmRemove() awaits as a bool.
    dialog->answerWithButtons();
    return dialog;
}

// ---- the page -------------------------------------------------------------------------------

AccountsPage::AccountsPage(ProviderContainer& container, QWidget* parent) : AdminListPage(container, parent) {
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("AccountsPage"), QStringLiteral("Accounts"), {.showBackButton = false});

    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);

    addSearchBand(v, QStringLiteral("accountsHeader"), container_.read(accountOversightProvider).searchQuery,
                  QStringLiteral("Search by account, owner email or organisation…"), [n](const QString& text) { n->search(text); });

    list_ = adminListView(QStringLiteral("accountList"));
    // Cards differ in height and can be taller than the window, so scrolling by whole items would
    // jump past parts of them.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new AccountListModel(list_);
    list_->setModel(model_);
    delegate_ = new AccountCardDelegate(list_);
    list_->setItemDelegate(delegate_);
    // The page sees key events before the list does, which lets eventFilter() replace the list's
    // own arrow key handling.
    list_->installEventFilter(this);
    connect(delegate_, &AccountCardDelegate::actionRequested, this, [this](int row, int action) {
        // Making the row current can set the focused action back to 0 through the handler below.
        // trigger() therefore gets the action as an argument and does not read it from the
        // delegate.
        list_->setCurrentIndex(model_->index(row));
        trigger(row, action);
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // Cards differ in their number of actions, so a new row starts at its first one; an index
        // kept from a longer card might not exist here. The repaint moves the ring.
        delegate_->setFocusedAction(0);
        list_->viewport()->update();
    });
    addListBody(v, QMargins(16, 14, 16, 4));

    pagerHost_ = new QVBoxLayout;
    pagerHost_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(pagerHost_);

    // Comes last because apply() uses the search field, the model and pagerHost_, which must exist
    // before any state is delivered.
    watch_ = container_.listen(accountOversightProvider, [this](const AccountOversightState& s) { apply(s); }, true);
}

AccountsPage::~AccountsPage() = default;

// Brings the whole page in line with one provider state. The actions below never edit the model
// themselves; a change they cause shows up when a new state comes through here.
void AccountsPage::apply(const AccountOversightState& s) {
    search_->setValue(s.searchQuery);
    model_->setAccounts(s.accounts);
    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);
    body_.show(s.isLoading, s.error, s.accounts.empty(), {QStringLiteral("◌"), QStringLiteral("No accounts found")}, QStringLiteral("accountsMessage"),
               [n] { spawn(n->refresh(), "AccountsPage.retry"); });

    // The totals: a grid over the first row of the list, scrolling with it.
    const std::vector<int64_t> totals{s.totalCount, s.pendingInvites(), s.expiredInvites()};
    // The builder captures s by reference, so it has to run before apply() returns. The reported
    // height goes to the model, which makes row 0 as high as the grid lying over it.
    showTotals(
        totals,
        [&s] {
            auto* grid = new KvMetricGrid(2, {new KvMetricTile(QStringLiteral("Accounts"), QString::number(s.totalCount)),
                                              new KvMetricTile(QStringLiteral("Pending invites"), QString::number(s.pendingInvites())),
                                              new KvMetricTile(QStringLiteral("Expired invites"), QString::number(s.expiredInvites()),
                                                               {.accent = s.expiredInvites() > 0})});
            grid->setObjectName(QStringLiteral("accountTotals"));
            return grid;
        },
        [this](int height) { model_->setTotalsHeight(height); });

    // The bar gets its numbers in its constructor, so each state replaces it. On the first call
    // pager_ is null, which delete accepts.
    delete pager_;
    pager_ = nullptr;
    // A single page needs no bar. currentPage counts from 0, so with three pages the previous
    // button is off on page 0 and on from page 1.
    if (s.totalCount != 0 && s.pageCount() > 1) {
        pager_ = new KvPaginationBar(s.currentPage, s.pageCount(), int(s.totalCount), QStringLiteral("ACCOUNT"));
        pager_->previousButton()->setActive(s.currentPage >= 1);
        pager_->nextButton()->setActive(s.hasNextPage());
        connect(pager_, &KvPaginationBar::previousPressed, this, [n] { spawn(n->previousPage(), "AccountsPage.previousPage"); });
        connect(pager_, &KvPaginationBar::nextPressed, this, [n] { spawn(n->nextPage(), "AccountsPage.nextPage"); });
        pagerHost_->addWidget(pager_);
    }
}

void AccountsPage::reload() { spawn(container_.notifier(accountOversightProvider).refresh(), "AccountsPage.refresh"); }

void AccountsPage::moveRow(int step) {
    const int rows = model_->rowCount();
    // One row or none means there is no card to move to, since row 0 belongs to the totals.
    if (rows <= 1) return;
    // Without a current row any step lands on the first card, and a step of 0 is used for just
    // that. The clamp stops at both ends: with rows 0 to 3, going down from 3 stays at 3 and going
    // up from 1 stays at 1.
    int row = list_->currentIndex().isValid() ? list_->currentIndex().row() + step : 1;
    row = std::clamp(row, 1, rows - 1);
    list_->setCurrentIndex(model_->index(row));
    list_->scrollTo(model_->index(row));
}

// Up and Down change the card, Left and Right the focused button, and Return, Enter or Space
// triggers it. Handled keys return true even when nothing moved, so the list does not act on them
// a second time.
bool AccountsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_ || event->type() != QEvent::KeyPress) return KvWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = list_->currentIndex();
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveRow(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // With no card current, the first sideways key only picks the first card; its buttons can
        // be walked from the next key on.
        if (!current.isValid() || AccountListModel::isTotalsRow(current.row())) {
            moveRow(0);
            return true;
        }
        const int count = int(AccountCardDelegate::actions(list_->visualRect(current), model_->account(current.row())).size());
        const int step = key->key() == Qt::Key_Left ? -1 : 1;
        // Stops at the ends and does not wrap around: on a card with three actions, Right at index
        // 2 stays at 2.
        delegate_->setFocusedAction(std::clamp(delegate_->focusedAction() + step, 0, count - 1));
        list_->viewport()->update();
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current.isValid() && !AccountListModel::isTotalsRow(current.row())) trigger(current.row(), delegate_->focusedAction());
        return true;
    default: break;
    }
    return KvWidget::eventFilter(watched, event);
}

// Turns a row and an action index into work, for clicks and keys alike. Indexes outside the
// present rows or actions are ignored.
void AccountsPage::trigger(int row, int action) {
    if (row < 1 || row >= model_->rowCount()) return;
    // A copy, because the model can be refilled while a dialog is open or a request is running.
    const AdminAccount account = model_->account(row);
    // Only the kinds and their order are needed here, and these depend on the account alone, so a
    // placeholder rectangle is enough.
    const std::vector<AccountCardAction> acts = AccountCardDelegate::actions(QRect(0, 0, std::max(1, list_->viewport()->width()), 1), account);
    if (action < 0 || action >= int(acts.size())) return;
    const AccountCardAction& act = acts[size_t(action)];
    if (act.kind == AccountAction::organisation) {
        spawn(openOrganisationDialog(account), "AccountsPage.organisation");
        return;
    }
    // act.member is a real index from here on, because the one action that carries -1 has just
    // returned.
    const AccountMemberSummary member = account.members[size_t(act.member)];
    switch (act.kind) {
    case AccountAction::resend: spawn(resend(member), "AccountsPage.resend"); break;
    case AccountAction::role: spawn(openRoleDialog(account, member), "AccountsPage.role"); break;
    case AccountAction::remove: spawn(confirmRemove(account, member), "AccountsPage.remove"); break;
    // Already handled above; the case is there so that the switch names every action.
    case AccountAction::organisation: break;
    }
}

QCoro::Task<void> AccountsPage::openOrganisationDialog(AdminAccount account) {
    // The page can be destroyed while the coroutine is suspended. self turns null then and is
    // checked after a wait before the page is used; the arguments are taken by value, so they live
    // on in the coroutine.
    QPointer<AccountsPage> self(this);
    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);
    std::vector<AdminOrganisation> organisations;
    std::exception_ptr failure;
    try {
        organisations = co_await n->loadOrganisations();
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure is reported, since the snackbar needs the page as well.
    if (!self) co_return;
    if (failure) {
        showSnack(QStringLiteral("Could not load organisations: ") + accountsErrorText(failure), SnackbarType::error);
        co_return;
    }
    KvDialog* dialog = makeOrganisationDialog(account, organisations);
    const std::optional<OrgChoice> choice = co_await dialog->show<OrgChoice>(this);
    if (!choice || !self) co_return;
    const QString label = adminAccountLabel(account);
    try {
        std::optional<QString> id = choice->organisationId;
        // A new organisation is created first and its id feeds the assignment. If creating it
        // throws, the assignment is not attempted and the error is reported at the end.
        if (choice->createName) {
            const AdminOrganisation created = co_await n->createOrganisation(*choice->createName);
            id = created.id;
        }
        // An empty id detaches the account, and the message below follows the same test. The call
        // goes ahead even if the page has closed meanwhile; only the snackbars depend on it.
        co_await n->assignOrganisation(account.id, id);
        if (self)
            self->showSnack(id ? label + QStringLiteral(" assigned to ") + choice->label
                               : label + QStringLiteral(" is no longer attached to an organisation"), SnackbarType::success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) self->showSnack(QStringLiteral("Could not update organisation: ") + accountsErrorText(failure), SnackbarType::error);
}

QCoro::Task<void> AccountsPage::openRoleDialog(AdminAccount account, AccountMemberSummary member) {
    (void)account;
    QPointer<AccountsPage> self(this);
    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);
    KvDialog* dialog = makeRoleDialog(member);
    const std::optional<QString> role = co_await dialog->show<QString>(this);
    // Stops on cancel, on a closed page and when the chosen role equals the present one, so no
    // request is sent without a change.
    if (!role || !self || *role == member.role) co_return;
    // Making or unmaking an admin is asked first.
    const QString admin = QStringLiteral("admin");
    // Going from member to admin or from admin to owner asks first; going from member to owner
    // does not pass through here. The last argument of the question is true only when the new role
    // is admin.
    if (*role == admin || member.role == admin) {
        const QString name = memberName(member, QStringLiteral("this member"));
        const QString message = QStringLiteral("Change ") + name + QStringLiteral(" from ") + memberRoleLabel(member.role) +
                                QStringLiteral(" to ") + memberRoleLabel(*role) + QLatin1Char('?');
        const bool yes = co_await confirmConsoleStep(this, QStringLiteral("Change role"), message, QStringLiteral("CHANGE"), *role == admin);
        if (!yes || !self) co_return;
    }
    std::exception_ptr failure;
    try {
        co_await n->updateMemberRole(member.id, *role);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) showSnack(QStringLiteral("Could not change role: ") + accountsErrorText(failure), SnackbarType::error);
    else showSnack(QStringLiteral("Role changed to ") + memberRoleLabel(*role), SnackbarType::success);
}

// Asks, removes by member id and reports the result. The member is a copy, so the name in the
// final message is still there after the entry has left the list.
QCoro::Task<void> AccountsPage::confirmRemove(AdminAccount account, AccountMemberSummary member) {
    QPointer<AccountsPage> self(this);
    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);
    const QString name = memberName(member, QStringLiteral("this member"));
    KvDialog* dialog = makeRemoveMemberDialog(account, member);
    const std::optional<bool> yes = co_await dialog->show<bool>(this);
    // Closing the dialog without an answer counts as no.
    if (!yes.value_or(false) || !self) co_return;
    std::exception_ptr failure;
    try {
        co_await n->removeMember(member.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) showSnack(QStringLiteral("Could not remove ") + name + QStringLiteral(": ") + accountsErrorText(failure), SnackbarType::error);
    else showSnack(QStringLiteral("Removed ") + name, SnackbarType::success);
}

// Runs without a question first. The notifier returns the address it sent to, and resentMessage()
// copes with an empty one.
QCoro::Task<void> AccountsPage::resend(AccountMemberSummary member) {
    QPointer<AccountsPage> self(this);
    AccountOversightNotifier* n = &container_.notifier(accountOversightProvider);
    QString sentTo;
    std::exception_ptr failure;
    try {
        sentTo = co_await n->resendInvitation(member.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) showSnack(QStringLiteral("Could not re-send: ") + accountsErrorText(failure), SnackbarType::error);
    else showSnack(resentMessage(sentTo), SnackbarType::success);
}

} // namespace kv
