/*
 * Lets the user pick the sessions to compare, the players to compare, or one after the other in a
 * single dialog. A frame is built for each step, and a refresh then replaces the header and list
 * inside it and updates the primary button. Session taps go straight to selectedSessionsProvider,
 * whose change comes back through a listener and queues the next refresh. Player picks stay in
 * picked_ until COMPARE commits them. Taps and provider changes queue their redraw for a later
 * event loop turn, so no row is replaced inside its own signal.
 */
#include "app/pages/sessions/comparison/macos_session_selector_dialog.h"

#include "app/pages/sessions/comparison/compare_result_filters.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr char32_t kCheckGlyph = 0xe5ca;

// The tick box of a picker row.
class PickerCheckbox : public KvWidget {
public:
    PickerCheckbox(bool checked, bool enabled) : checked_(checked), enabled_(enabled) {
        setFixedSize(18, 18);
        // Clicks on the box fall through to the row, which owns the toggle; the box only shows the
        // state it was built with.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half pixel inset puts a one pixel border on pixel centres: an 18 by 18 widget gives
        // a box from 0.5 to 17.5, which stays crisp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (checked_) {
            KvPaint::box(p, r, 4, t.accent);
            paintKvIcon(p, r, KvIcon::material(kCheckGlyph), 14, t.onAccent());
        } else KvPaint::box(p, r, 4, Qt::transparent, enabled_ ? t.lineStrong : t.line);
        if (!enabled_) p.fillRect(QRectF(), Qt::transparent);
    }

private:
    bool checked_, enabled_;
};

// One row of the picker: a tick box and the row's texts (more go into texts); the whole row
// toggles. A picked row is tinted with the accent.
struct PickerRowParts {
    KvTileButton* row;
    QVBoxLayout* texts;
};

// Selection and enabled state are fixed when the row is built; a change shows up because refresh
// builds new rows, not because a row is updated. The caller connects the tap and may add more
// lines to the returned texts layout.
PickerRowParts pickerRow(const QString& title, bool selected, bool enabled, QWidget* parent) {
    auto* row = new KvTileButton({.fill = kvTone(KvColor::background),
                                  .hoverFill = kvTone(KvColor::raised),
                                  .selectedFill = kvTone(KvColor::accent, 0.08),
                                  .border = kvTone(KvColor::line),
                                  .hoverBorder = kvTone(KvColor::lineStrong),
                                  .selectedBorder = kvTone(KvColor::accent),
                                  .radius = 8,
                                  .ringInset = 0.5,
                                  .padding = QMargins(12, 10, 12, 10)},
                                 parent);
    row->setSelected(selected);
    // The object name and the rowTitle property are what sessionTitles, playerNames and sessionRow
    // search by, so they must change together.
    row->setObjectName(QStringLiteral("pickerRow"));
    row->setAccessibleName(title);
    row->setProperty("rowTitle", title);
    row->setActive(enabled);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = row->hostLayout<QHBoxLayout>();
    h->setSpacing(12);
    h->addWidget(new PickerCheckbox(selected, enabled), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new KvLabel(title, KvTheme::sans(14, 600), enabled ? KvColor::ink : KvColor::inkSubtle);
    name->setEllipsis(true);
    // Each text laid over the row needs this too, or it could take the press meant for the row.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    h->addLayout(texts, 1);
    return {row, texts};
}

QWidget* pickerMessage(const QString& text, KvColor color) {
    auto* l = KvLabel::wrapping(text, KvTheme::sans(13, 500), color);
    l->setObjectName(QStringLiteral("pickerMessage"));
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

} // namespace

// Works out which sessions the list offers. With nothing selected it is the general list;
// otherwise the first selected session decides the team, and that team's sessions are offered. The
// provider watches made on the way depend on the branch taken, so a change in the selection can
// switch the source.
MacOSSessionSelectorDialog::Source MacOSSessionSelectorDialog::watchPickerSessions(Ref& ref) {
    Source out;
    out.selected = ref.watch(selectedSessionsProvider);
    // Reduces the paginated state to its plain session rows. A value is looked for first, so a
    // state that still holds rows shows them before any error is considered.
    const auto fromList = [&ref]() {
        const AsyncValue<PaginatedSessions> list = ref.watch(sessionProvider);
        if (const PaginatedSessions* p = list.valueOrNull()) return AsyncValue<std::vector<SessionModel>>::data(p->sessions);
        if (list.hasError()) return AsyncValue<std::vector<SessionModel>>::error(list.error());
        return AsyncValue<std::vector<SessionModel>>::loading();
    };
    if (out.selected.empty()) {
        out.sessions = fromList();
        return out;
    }
    const AsyncValue<std::vector<SessionModel>> meta = ref.watch(compareSessionMetaProvider(out.selected));
    const std::vector<SessionModel>* rows = meta.valueOrNull();
    // Without the selected sessions' details the team is unknown, so their loading or error state
    // is passed on as the state of the whole list.
    if (!rows) {
        out.sessions = meta;
        return out;
    }
    // The first selected id is the anchor, whatever order the rows arrive in. Its activity sets
    // the default filter.
    std::optional<SessionModel> anchor = compareSessionMetaById(*rows, out.selected.front());
    if (anchor) out.defaultFilter = defaultCompareActivityFilter(anchor->activity);
    if (!anchor && !rows->empty()) anchor = rows->front();
    const std::optional<QString> teamId = anchor ? teamIdFromSession(*anchor) : std::nullopt;
    // A session without a team falls back to the general list.
    out.sessions = teamId ? ref.watch(compareTeamSessionsProvider(*teamId)) : fromList();
    return out;
}

namespace {

// Wrapping the function in a provider gives the dialog a single thing to listen to and read,
// however many providers the function watches.
const Provider<MacOSSessionSelectorDialog::Source> pickerSourceProvider(&MacOSSessionSelectorDialog::watchPickerSessions);

struct PickerPlayers {
    std::vector<ComparePickerPlayer> eligible;
    // Starts as true so that a default value reads as not ready instead of as a selection with no
    // players.
    bool loading = true;
};

PickerPlayers watchPickerPlayers(Ref& ref) {
    const std::vector<QString> ids = ref.watch(selectedSessionsProvider);
    PickerPlayers out;
    out.loading = ref.watch(comparePlayersLoadingProvider(ids));
    // Eligible players are asked for only once loading is over, so an empty list with loading
    // false really means that there are none.
    if (!out.loading) out.eligible = ref.watch(eligibleComparePlayersProvider(ids));
    return out;
}

const Provider<PickerPlayers> pickerPlayersProvider(&watchPickerPlayers);

} // namespace

// The mode is fixed for the dialog's life, while playersStep_ says which step is showing. It
// starts true in players mode alone; the wizard starts on the sessions and flips it later.
MacOSSessionSelectorDialog::MacOSSessionSelectorDialog(ProviderContainer& container, ComparePickerMode mode, QWidget* parent)
    : KvWidget(parent), container_(container), mode_(mode), playersStep_(mode == ComparePickerMode::players) {
    setObjectName(QStringLiteral("MacOSSessionSelectorDialog"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // This watch lasts for both steps, so the dialog keeps following the selection while players
    // are shown.
    sourceWatch_ = container_.listen(pickerSourceProvider, [this](const Source&) { queueRefresh(); });
    buildFrame();
}

// Both listeners capture this, so they are closed before the members they use go away.
MacOSSessionSelectorDialog::~MacOSSessionSelectorDialog() {
    sourceWatch_.close();
    playersWatch_.close();
}

// The width matches the 600 that buildFrame gives the KvDialog; change them together.
OverlayRoute* MacOSSessionSelectorDialog::makeRoute() { return formDialogRoute(this, 600, false); }

// Finishes when the route does. The route's result is dropped because the choices are written to
// the providers, where callers read them.
QCoro::Task<void> MacOSSessionSelectorDialog::show(const QWidget* context, ProviderContainer& container, ComparePickerMode mode) {
    auto* dialog = new MacOSSessionSelectorDialog(container, mode);
    co_await showRoute<bool>(context, dialog->makeRoute());
}

// Depends on the step and not the mode, so the wizard shows both titles in turn. The frame takes
// it when built, which is one reason a step change needs a new frame.
QString MacOSSessionSelectorDialog::title() const {
    return playersStep_ ? QStringLiteral("Select players") : QStringLiteral("Select sessions");
}

// May be called more than once, from a button and from Escape; the flag lets only the first call
// close the route. A pending seed also checks the flag and gives up.
void MacOSSessionSelectorDialog::close() {
    if (closed_) return;
    closed_ = true;
    closeRouteOf(this);
}

// Merges a burst of changes into one redraw: three changes in the same turn start one timer and
// lead to one refresh. The timer is tied to this, so it does not fire after the dialog is
// destroyed.
void MacOSSessionSelectorDialog::queueRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change that arrives during it can queue another one.
        refreshQueued_ = false;
        refresh();
    });
}

// Builds the frame for the current step and fills it. It runs once from the constructor and again
// on each wizard step change; query_ and filterChoice_ live in the dialog, so the search text and
// chosen chip survive going to the players and back.
void MacOSSessionSelectorDialog::buildFrame() {
    if (frame_) {
        // Hidden at once so that two frames never show together, but deleted later because its
        // widgets may still have events to finish.
        frame_->hide();
        frame_->deleteLater();
    }
    // These point into the old frame. Clearing them stops freshList from reusing the old list and
    // setQuery from writing to a search field that is going away.
    header_ = list_ = listHolder_ = nullptr;
    search_ = nullptr;
    playersWatch_.close();
    // Player data is listened to only during the player step; the close above ends the earlier
    // watch when the wizard goes back.
    if (playersStep_) playersWatch_ = container_.listen(pickerPlayersProvider, [this](const PickerPlayers&) { queueRefresh(); });

    auto* body = new QWidget;
    body->setFixedHeight(520);
    KvFormBuilder v(body, QMargins(20, 16, 20, 16), 12);
    header_ = new QWidget(body);
    v.add(header_);
    // Only the session step has a search field, so search_ is null on the player step and its
    // users must check it.
    if (!playersStep_) {
        search_ = new KvSearchInput(query_, QStringLiteral("Search sessions…"), std::nullopt, KvSearchVariant::comfortable, body);
        search_->setObjectName(QStringLiteral("pickerSearch"));
        connect(search_, &KvSearchInput::changed, this, [this](const QString& q) { setQuery(q); });
        v.add(search_);
    }
    // The holder and its scroll area last as long as the frame, while freshList swaps the list
    // inside. The holder's layout has to exist before the first refresh.
    listHolder_ = new QWidget;
    KvFormBuilder lv(listHolder_, {}, -1);
    auto* scroll = new KvScrollArea(listHolder_, Qt::Vertical, body);
    v.add(scroll, 1);

    std::optional<KvDialogAction> primary, secondary;
    // Labels depend on both mode and step. The wizard reads CANCEL and NEXT, then BACK and
    // COMPARE; sessions alone read CANCEL and DONE; players alone read CANCEL and COMPARE.
    const bool wizard = mode_ == ComparePickerMode::wizard;
    if (!playersStep_) {
        secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
        primary = KvDialogAction{.label = wizard ? QStringLiteral("NEXT") : QStringLiteral("DONE")};
    } else {
        secondary = KvDialogAction{.label = wizard ? QStringLiteral("BACK") : QStringLiteral("CANCEL")};
        primary = KvDialogAction{.label = QStringLiteral("COMPARE")};
    }
    frame_ = new KvDialog(title(), body, {.width = 600, .primary = primary, .secondary = secondary}, this);
    connect(frame_, &KvDialog::primaryPressed, this, [this] { pressPrimary(); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { pressSecondary(); });
    // The same height whatever the list holds.
    for (auto* area : frame_->findChildren<KvScrollArea*>(Qt::FindDirectChildrenOnly)) area->setFixedHeight(520);
    root_->addWidget(frame_);
    // Must come after frame_ is set, because refresh returns early without a frame.
    refresh();
    if (search_) search_->editor()->setFocus();
}

// Redraws everything inside the frame from the current provider values and the dialog's own state.
// The frame, search field and scroll area are left alone, so typing keeps its focus and cursor.
void MacOSSessionSelectorDialog::refresh() {
    if (!frame_) return;
    // The header: the count chip (and Clear all), or the players' count and their buttons.
    for (QObject* o : header_->children())
        if (auto* w = qobject_cast<QWidget*>(o)) {
            // deleteLater leaves the child list unchanged while it is being walked; a direct
            // delete here would alter it in mid loop.
            w->hide();
            w->deleteLater();
        }
    // Qt does not accept a second layout on a widget that has one, so the old layout must go
    // before the step's code lays out the header again.
    delete header_->layout();
    if (!playersStep_) refreshList();
    else refreshPlayers();
    refreshFooter();
}

// A chip the user tapped wins for the rest of the dialog's life. Until then the filter follows the
// source, so it can change when the first selected session does.
QString MacOSSessionSelectorDialog::activityFilter() const {
    if (filterChoice_) return *filterChoice_;
    return container_.read(pickerSourceProvider).defaultFilter;
}

void MacOSSessionSelectorDialog::chooseActivity(const QString& key) {
    filterChoice_ = key;
    queueRefresh();
}

// Serves both typing and calls from code. When the text came from the field the two already agree,
// so nothing is written back and the field does not signal again.
void MacOSSessionSelectorDialog::setQuery(const QString& query) {
    query_ = query;
    if (search_ && search_->text() != query) search_->setValue(query);
    queueRefresh();
}

// Draws the session step. The rows pass the activity filter first and the search second, and the
// selection state is worked out afresh for each row.
void MacOSSessionSelectorDialog::refreshList() {
    const Source& source = container_.read(pickerSourceProvider);
    const std::vector<QString>& selected = source.selected;
    // At the limit the unselected rows are disabled, while selected ones stay active so that the
    // user can make room.
    const bool full = selected.size() >= SelectedSessions::kMaxSessions;
    ProviderContainer* c = &container_;

    KvFormBuilder hv(header_, {}, 10);
    auto* top = new QHBoxLayout;
    countText_ = QStringLiteral("%1/4").arg(selected.size());
    top->addWidget(new KvChip(countText_, KvChipTone::defaultTone, false, header_));
    top->addStretch(1);
    if (!selected.empty()) {
        auto* clear = new KvButton(QStringLiteral("Clear all"), KvButtonVariant::danger, {}, header_);
        clear->setObjectName(QStringLiteral("pickerClearAll"));
        // No redraw is asked for here: clearing the selection changes the watched source, and the
        // listener queues it.
        connect(clear, &KvButtonBase::tapped, this, [c] { c->notifier(selectedSessionsProvider).clear(); });
        top->addWidget(clear);
    }
    hv.add(top);
    const QString filter = activityFilter();
    QList<QWidget*> chips;
    // The first text is the key compared with the filter and the second is the label shown;
    // activityChip looks chips up by label.
    for (const auto& [key, label] : {std::pair{"all", "All"}, std::pair{"match", "Match"}, std::pair{"training", "Training"}}) {
        auto* chip = new KvFilterChip(QString::fromLatin1(label), std::nullopt, filter == QLatin1String(key));
        chip->setObjectName(QStringLiteral("pickerActivityChip"));
        chip->setProperty("chipLabel", QString::fromLatin1(label));
        connect(chip, &KvFilterChip::tapped, this, [this, k = QString::fromLatin1(key)] { chooseActivity(k); });
        chips << chip;
    }
    auto* chipRow = startAlignedChipRow(new KvChipRow(chips, {}, header_));
    hv.add(chipRow);
    for (QWidget* w : header_->findChildren<QWidget*>()) w->show();

    QVBoxLayout* v = freshList();
    if (source.sessions.isLoading()) {
        v->addWidget(new KvSpinner(20, 2), 0, Qt::AlignHCenter);
    } else if (source.sessions.hasError()) {
        listMessage_ = source.sessions.errorText();
        v->addWidget(pickerMessage(listMessage_, KvColor::red));
    } else {
        std::vector<SessionModel> shown = filterSessionsByActivity(*source.sessions.valueOrNull(), filter);
        // Trimming and lowering make the search ignore case and outer spaces: typing " Match "
        // looks for "match" in the name, sport and activity. A missing field counts as empty text
        // and cannot match.
        const QString q = query_.trimmed().toLower();
        if (!q.isEmpty()) {
            std::vector<SessionModel> hits;
            for (const SessionModel& s : shown)
                if (s.name.value_or(QString()).toLower().contains(q) || s.sport.value_or(QString()).toLower().contains(q) ||
                    s.activity.value_or(QString()).toLower().contains(q))
                    hits.push_back(s);
            shown = std::move(hits);
        }
        if (shown.empty()) {
            // A search or a narrowed filter may be the reason for the empty list, so the "No
            // sessions available" text is kept for "all" with no search.
            listMessage_ = !q.isEmpty() || filter != QLatin1String("all") ? QStringLiteral("No sessions match your search")
                                                                           : QStringLiteral("No sessions available");
            v->addWidget(pickerMessage(listMessage_, KvColor::inkMuted));
        }
        for (const SessionModel& s : shown) {
            const QString id = s.id.value_or(QString());
            const bool isSelected = std::find(selected.begin(), selected.end(), id) != selected.end();
            const bool enabled = !full || isSelected;
            auto [row, texts] = pickerRow(s.name.value_or(QStringLiteral("Untitled Session")), isSelected, enabled, list_);
            row->setProperty("sessionId", id);
            auto* meta = new QHBoxLayout;
            meta->setSpacing(8);
            if (s.date) {
                auto* date = new KvLabel(formatDate(*s.date, DateForm::shortForm), KvTheme::sans(12, 500), KvColor::inkMuted);
                date->setAttribute(Qt::WA_TransparentForMouseEvents);
                meta->addWidget(date);
            }
            // Blank or missing tags are skipped so that no empty chip is drawn.
            for (const std::optional<QString>& tag : {s.activity, s.sport})
                if (tag && !tag->trimmed().isEmpty()) {
                    auto* chip = new KvChip(tag->trimmed());
                    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
                    meta->addWidget(chip);
                }
            meta->addStretch(1);
            texts->addLayout(meta);
            if (!enabled) {
                auto* max = new KvLabel(QStringLiteral("Max reached"), KvTheme::sans(12, 600), KvColor::inkMuted);
                max->setObjectName(QStringLiteral("maxReached"));
                max->setAttribute(Qt::WA_TransparentForMouseEvents);
                row->hostLayout<QHBoxLayout>()->addWidget(max, 0, Qt::AlignVCenter);
            }
            // The handler keeps the isSelected of this drawing. That holds because each selection
            // change queues a refresh, which replaces the row and its handler.
            connect(row, &KvButtonBase::tapped, this, [c, id, isSelected] {
                auto& sessions = c->notifier(selectedSessionsProvider);
                if (isSelected) sessions.removeSession(id);
                else sessions.addSession(id);
            });
            v->addWidget(row);
        }
    }
    v->addStretch(1);
    list_->show();
}

// Swaps in an empty list and forgets the last message. The caller must show list_ after filling
// it, since a child added to a visible parent starts hidden.
QVBoxLayout* MacOSSessionSelectorDialog::freshList() {
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    list_ = new QWidget(listHolder_);
    listHolder_->layout()->addWidget(list_);
    QVBoxLayout* v = KvFormBuilder::plainColumn(list_, 8);
    listMessage_.clear();
    return v;
}

std::vector<ComparePickerPlayer> MacOSSessionSelectorDialog::eligible() const {
    return container_.read(pickerPlayersProvider).eligible;
}

bool MacOSSessionSelectorDialog::playersLoading() const { return container_.read(pickerPlayersProvider).loading; }

// Draws the player step. While loading, only the spinner is shown and the header stays empty,
// because there is no count yet and nothing for its buttons to act on.
void MacOSSessionSelectorDialog::refreshPlayers() {
    const PickerPlayers& players = container_.read(pickerPlayersProvider);
    QVBoxLayout* v = freshList();
    if (players.loading) {
        v->addWidget(new KvSpinner(20, 2), 0, Qt::AlignHCenter);
        v->addStretch(1);
        list_->show();
        return;
    }
    // Seeding only queues work, so this pass still draws the old picks. With 12 eligible players
    // and no stored subset the chip may first read 0/12, then 12/12 after the seed refreshes.
    maybeSeed();
    KvFormBuilder top(KvFormBuilder::rowLayout(header_, {}, -1));
    countText_ = QStringLiteral("%1/%2").arg(picked_.size()).arg(players.eligible.size());
    top.add(new KvChip(countText_, KvChipTone::defaultTone, false, header_));
    top.stretch(1);
    auto* all = new KvButton(QStringLiteral("Select all"), KvButtonVariant::ghost, {}, header_);
    all->setObjectName(QStringLiteral("pickerSelectAll"));
    connect(all, &KvButtonBase::tapped, this, [this] { selectAllPlayers(); });
    top.add(all);
    auto* clear = new KvButton(QStringLiteral("Clear"), KvButtonVariant::danger, {}, header_);
    clear->setObjectName(QStringLiteral("pickerClear"));
    connect(clear, &KvButtonBase::tapped, this, [this] { clearPlayers(); });
    top.add(clear);
    for (QWidget* w : header_->findChildren<QWidget*>()) w->show();
    if (players.eligible.empty()) {
        listMessage_ = QStringLiteral("No players in the selected sessions");
        v->addWidget(pickerMessage(listMessage_, KvColor::inkMuted));
    }
    for (const ComparePickerPlayer& p : players.eligible) {
        KvTileButton* row = pickerRow(p.name, picked_.contains(p.id), true, list_).row;
        row->setProperty("playerId", p.id);
        connect(row, &KvButtonBase::tapped, this, [this, id = p.id] { togglePlayer(id); });
        v->addWidget(row);
    }
    v->addStretch(1);
    list_->show();
}

// Fills picked_ once per visit to the player step. The conditions hold it back until there are
// players, so each refresh tries again, and seeded_ then keeps later refreshes from overwriting
// the user's picks.
void MacOSSessionSelectorDialog::maybeSeed() {
    if (!playersStep_ || seeded_ || seedQueued_ || playersLoading() || eligible().empty()) return;
    // After the current frame, and only while the dialog is still open.
    seedQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        seedQueued_ = false;
        // Checked again because the dialog may have closed or gone back to the sessions between
        // queuing and running.
        if (closed_ || !playersStep_ || seeded_) return;
        const std::vector<QString>& stored = container_.read(selectedComparePlayersProvider);
        picked_.clear();
        // An empty stored subset means every player, so all the eligible ones start ticked;
        // otherwise the stored ids are ticked.
        if (stored.empty())
            for (const ComparePickerPlayer& p : eligible()) picked_.insert(p.id);
        else
            for (const QString& id : stored) picked_.insert(id);
        seeded_ = true;
        // Can run directly because this is already a separate event loop turn.
        refresh();
    });
}

// Changes only the dialog's own picks, which no provider watches, so it has to queue the redraw
// itself, as the other two pick methods do.
void MacOSSessionSelectorDialog::togglePlayer(const QString& id) {
    if (picked_.contains(id)) picked_.remove(id);
    else picked_.insert(id);
    queueRefresh();
}

void MacOSSessionSelectorDialog::selectAllPlayers() {
    for (const ComparePickerPlayer& p : eligible()) picked_.insert(p.id);
    queueRefresh();
}

void MacOSSessionSelectorDialog::clearPlayers() {
    picked_.clear();
    queueRefresh();
}

// Stores the picks that are still eligible, in the eligible order. With 5 eligible players, 3
// picked store those 3, while all 5 clear the stored subset, since empty stands for every player
// and will also cover players who join the selection later. No eligible pick clears it too.
void MacOSSessionSelectorDialog::commitPlayerSubset() {
    const std::vector<ComparePickerPlayer> all = eligible();
    std::vector<QString> common;
    for (const ComparePickerPlayer& p : all)
        if (picked_.contains(p.id)) common.push_back(p.id);
    if (!common.empty() && common.size() < all.size()) container_.notifier(selectedComparePlayersProvider).setAll(common);
    else container_.notifier(selectedComparePlayersProvider).clear();
}

// A comparison needs at least two sessions. On the player step picks count only after loading
// ends, as the eligible list that commitPlayerSubset depends on is empty until then.
bool MacOSSessionSelectorDialog::isPrimaryEnabled() const {
    if (!playersStep_) return container_.read(pickerSourceProvider).selected.size() >= 2;
    return !playersLoading() && !picked_.isEmpty();
}

QString MacOSSessionSelectorDialog::primaryLabel() const { return frame_ && frame_->primaryButton() ? frame_->primaryButton()->label() : QString(); }
QString MacOSSessionSelectorDialog::secondaryLabel() const {
    return frame_ && frame_->secondaryButton() ? frame_->secondaryButton()->label() : QString();
}

// Only the active state changes between refreshes; the labels are set when the frame is built.
void MacOSSessionSelectorDialog::refreshFooter() {
    if (frame_ && frame_->primaryButton()) frame_->primaryButton()->setActive(isPrimaryEnabled());
}

// Checks the condition itself, so a press that comes before the footer has caught up does nothing.
void MacOSSessionSelectorDialog::pressPrimary() {
    if (!isPrimaryEnabled()) return;
    if (!playersStep_) {
        // Nothing is committed here: each session tap has already updated the selection.
        if (mode_ != ComparePickerMode::wizard) return close();
        seeded_ = false;
        playersStep_ = true;
        // The press comes from a button in the frame about to be replaced, so the rebuild waits
        // until that signal has returned.
        QTimer::singleShot(0, this, [this] { buildFrame(); });
        return;
    }
    commitPlayerSubset();
    close();
}

// In the wizard's player step this goes back; elsewhere it closes. Player picks are dropped, but
// session changes made by then stay, as they were written on each tap.
void MacOSSessionSelectorDialog::pressSecondary() {
    if (playersStep_ && mode_ == ComparePickerMode::wizard) {
        playersStep_ = false;
        // Makes the next visit seed again from the stored subset, perhaps for a different set of
        // sessions.
        seeded_ = false;
        QTimer::singleShot(0, this, [this] { buildFrame(); });
        return;
    }
    close();
}

void MacOSSessionSelectorDialog::keyPressEvent(QKeyEvent* e) {
    // Only the first press closes; the repeats of a held Escape go on to the base class.
    if (e->key() == Qt::Key_Escape && !e->isAutoRepeat()) return close();
    KvWidget::keyPressEvent(e);
}

// Lists titles as drawn, after filter and search, in row order. It reflects the last refresh, so a
// queued change is not in it yet.
QStringList MacOSSessionSelectorDialog::sessionTitles() const {
    QStringList out;
    if (!list_ || playersStep_) return out;
    for (auto* row : list_->findChildren<KvTileButton*>(QStringLiteral("pickerRow"))) out << row->property("rowTitle").toString();
    return out;
}

// Empty on the session step, because both steps' rows share one object name and could not be told
// apart otherwise.
QStringList MacOSSessionSelectorDialog::playerNames() const {
    QStringList out;
    if (!list_ || !playersStep_) return out;
    for (auto* row : list_->findChildren<KvTileButton*>(QStringLiteral("pickerRow"))) out << row->property("rowTitle").toString();
    return out;
}

// Finds player rows as well on the player step. When titles repeat, the first row wins.
KvButtonBase* MacOSSessionSelectorDialog::sessionRow(const QString& title) const {
    if (!list_) return nullptr;
    for (auto* row : list_->findChildren<KvTileButton*>(QStringLiteral("pickerRow")))
        if (row->property("rowTitle").toString() == title) return row;
    return nullptr;
}

// A title with no row gives false, the same answer as a disabled row.
bool MacOSSessionSelectorDialog::isRowEnabled(const QString& title) const {
    KvButtonBase* row = sessionRow(title);
    return row && row->isActive();
}

// Looks for the note that refreshList adds to rows disabled at the limit.
bool MacOSSessionSelectorDialog::rowSaysMaxReached(const QString& title) const {
    KvButtonBase* row = sessionRow(title);
    return row && row->findChild<QWidget*>(QStringLiteral("maxReached"));
}

// Takes the label shown, such as "Match", and not the key "match"; an unknown label gives null.
KvFilterChip* MacOSSessionSelectorDialog::activityChip(const QString& label) const {
    for (KvFilterChip* c : findChildren<KvFilterChip*>(QStringLiteral("pickerActivityChip")))
        if (c->property("chipLabel").toString() == label) return c;
    return nullptr;
}

} // namespace kv
