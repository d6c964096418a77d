/*
 * Shows a session's players as a collapsible list with lineup chips, search and sorting, and
 * carries out the actions chosen on a row. Provider changes are gathered into one rebuild(), which
 * reads the session and its data rows, merges them per player, filters and sorts the result and
 * hands it to a model that the list view draws. Sync progress takes a shorter path and updates the
 * existing rows in place. One body widget at a time, loading, error, empty or the list panel, sits
 * under the controls, and rebuild() alone swaps it. Row actions run as coroutines that can outlive
 * the section, so they copy what they need first and check that it still exists before showing a
 * message.
 */
#include "app/pages/sessions/desktop/components/macos_player_list_section.h"

#include "app/components/kv_tile_button.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_model.h"
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/pages/sessions/desktop/components/player_list_sync.h"
#include "app/pages/sessions/desktop/components/player_list_view.h"
#include "app/pages/sessions/desktop/components/reassign_pod_flow.h"
#include "app/pages/sessions/desktop/components/session_position_dialog.h"
#include "app/utils/session_position.h"
#include "app/providers/display_preferences.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace kv {

namespace {

constexpr char32_t kSectionIconSort = 0xe164, kSectionIconRuler = 0xe41c, kSectionIconSpeed = 0xe9e4;
// Does not follow the theme's accent. The error line and the current entry of the sort menu use
// it.
const QColor kSectionFixedAccent = argb(0xFFFF4A3D);

TextStyle sectionTitleStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle sectionSegmentStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}); }

// The sort control: the current key's label between a sort icon and a down chevron.
KvTileButton* playerSortButton(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("sortButton"));
    b->setAccessibleName(QStringLiteral("Sort"));
    // The sum mirrors the painter below: 12 margin, 16 icon, 8 gap, the text, then 8, 16 and 12
    // again, which is 72 plus the text. A text of 40.3 gives 113, rounded up so that the last
    // letter is not cut.
    const auto hint = [](const KvTileButton& b) {
        const double w = KvText::measure(sectionSegmentStyle(), b.title(), KvText::kUnbounded, {.textScale = b.textScale()}).width();
        return QSize(int(std::ceil(12 + 16 + 8 + w + 8 + 16 + 12)), 36);
    };
    b->setSizeHint(hint);
    // Using the same size as the minimum keeps a narrow row from squeezing the label; the search
    // field gives way instead.
    b->setMinimumSizeHint(hint);
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // The fill follows the hover animation gradually, up to 4% ink, while the border changes
        // colour in one step at its halfway point.
        KvPaint::box(p, b.rect(), 4, mixColor(t.surface, t.ink, 0.04 * b.hoverValue()), b.hoverValue() > 0.5 ? t.accent : t.lineStrong);
        const QColor ink = t.readable(t.ink, t.surface);
        paintKvIcon(p, QRectF(12, (b.height() - 16) / 2.0, 16, 16), KvIcon::material(kSectionIconSort), 16, ink);
        // The text starts at 36, after margin, icon and gap, and leaves 36 on the right for the
        // chevron. A change to these numbers has to be made in the size hint too.
        KvText::draw(p, QRectF(36, 0, b.width() - 36 - 36, b.height()), sectionSegmentStyle().copyWith({.color = ink}), b.title(),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = b.textScale()});
        paintKvIcon(p, QRectF(b.width() - 28, (b.height() - 16) / 2.0, 16, 16), KvIcon::material(MaterialIcons::keyboardArrowDown), 16, ink);
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 4, t.accent);
    });
    return b;
}

// Gives for example "3 / 12 LOGGED". The last argument tells the header whether at least one
// player has data.
void setLoggedCount(SessionSectionHeader* header, int logged, int total) {
    header->setCount(QString::number(logged) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" LOGGED"), logged > 0);
}

// The bordered panel holding the list's view; the rows paint their dividers.
class PlayerListPanel : public KvWidget {
public:
    // Takes ownership of the view, so deleting the panel deletes the view with it. The margin of 1
    // keeps the view off the border painted underneath.
    PlayerListPanel(QWidget* view, QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("playerListPanel"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        column->setSpacing(0);
        view->setParent(this);
        column->addWidget(view);
        // Changing a widget's parent hides it in Qt, so the view has to be shown again.
        view->show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, rect(), 4, t.surface, t.line);
    }
};

// The failure line in the fixed accent red, moved just enough to read on the page and its panels.
class PlayersErrorLine : public KvWidget {
public:
    explicit PlayersErrorLine(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("playersErrorLine"));
        setAccessibleName(text());
    }
    // One source for the painted text, the measured size and the accessible name, so the three
    // cannot drift apart.
    static QString text() { return QStringLiteral("UNABLE TO LOAD PLAYER DATA"); }
    // Measured with the same style and text scale that paintEvent() uses, plus 2 pixels of slack
    // each way.
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(sectionTitleStyle(), text(), KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 2, int(std::ceil(s.height())) + 2);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // The colour is first adjusted against the page background and the result then against the
        // panel surface, so the second step starts from a colour already fitted to the first.
        const QColor ink = t.readable(t.readable(kSectionFixedAccent, t.background), t.surface);
        KvText::draw(p, rect(), sectionTitleStyle().copyWith({.color = ink}), text(), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }
};

// The one bordered group of the lineup chips.
class PlayerFilterChips : public KvWidget {
public:
    // Paints only the shared outline. The segments inside have square corners and no border of
    // their own, and the row's margin of 1 keeps them from covering it.
    explicit PlayerFilterChips(QWidget* parent) : KvWidget(parent) { setObjectName(QStringLiteral("playerFilterChips")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::box(p, rect(), 4, Qt::transparent, tokens().lineStrong);
    }
};

// A player without data and one whose metric is missing both count as 0, so they tie. Every key
// other than distance and speed falls through to the load score; mergePlayers() calls this for the
// three metric keys only.
double sortValue(const MergedPlayer& p, const QString& sortBy) {
    if (!p.sessionData) return 0;
    if (sortBy == QStringLiteral("distance")) return p.sessionData->total_distance_m.value_or(0);
    if (sortBy == QStringLiteral("speed")) return p.sessionData->max_speed_ms.value_or(0);
    return p.sessionData->load_score.value_or(0);
}

} // namespace

QString toString(LineupFilter f) {
    // The switch has no default, so a compiler can point out an enumerator that was added but not
    // handled. The empty string is for values outside the enum.
    switch (f) {
    case LineupFilter::all: return QStringLiteral("_LineupFilter.all");
    case LineupFilter::starters: return QStringLiteral("_LineupFilter.starters");
    case LineupFilter::subs: return QStringLiteral("_LineupFilter.subs");
    }
    return {};
}

// ---- header controls ------------------------------------------------------------------------

KvButton* playerFilterSegment(const QString& label, QWidget* parent) {
    const KvTone onAccent = KvTone::onFill(KvColor::accent);
    const KvTone ink = KvTone::readableOn(KvColor::inkMuted, KvColor::surface);
    // The unselected chip has no fill, so the group's background shows through. The selected one
    // is filled with the accent, and its text and focus ring switch to the tone made for that
    // fill, since an accent ring would vanish on it.
    auto* b = new KvButton({.normal = {{}, {}, ink},
                            .hover = KvButtonColors{KvTone(KvColor::ink).opacity(0.05), {}, ink},
                            .selected = KvButtonColors{KvColor::accent, {}, onAccent},
                            .radius = 0,
                            .focusRadius = 2,
                            .focusInset = 1,
                            .selectedFocusColor = onAccent,
                            .text = sectionSegmentStyle(),
                            .padX = 12,
                            .height = 26,
                            .colorMs = 120},
                           label, {}, parent);
    b->setObjectName(QStringLiteral("segment:") + label);
    return b;
}

// ---- section --------------------------------------------------------------------------------

MacOSPlayerListSection::MacOSPlayerListSection(ProviderContainer& container, QString sessionId, bool isCollapsed, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), isCollapsed_(isCollapsed) {
    setObjectName(QStringLiteral("MacOSPlayerListSection"));
    // Maximum lets the section shrink but not grow past its size hint, so spare height in the page
    // goes elsewhere and does not stretch the list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Has to exist before the first rebuild(), because building the rows reads its state.
    sync_ = new PlayerListSync(container_, sessionId_, this, this);
    connect(sync_, &PlayerListSync::playerOpened, this, &MacOSPlayerListSection::playerOpened);
    model_ = new PlayerListModel(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("playersSectionHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    toggle_ = new SessionSectionHeader(SessionSectionHeaderLooks::playerMetrics(), QStringLiteral("PLAYER METRICS"), header);
    toggle_->setObjectName(QStringLiteral("playersSectionToggle"));
    setLoggedCount(toggle_, 0, 0);
    toggle_->setFolded(isCollapsed_, false);
    // A tap only emits the signal. The section does not fold itself; whoever listens answers with
    // setCollapsed().
    connect(toggle_, &KvButtonBase::tapped, this, &MacOSPlayerListSection::collapseToggled);
    headerRow->addWidget(toggle_);
    headerRow->addStretch(1);
    auto* chips = new PlayerFilterChips(header);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(1, 1, 1, 1);
    chipRow->setSpacing(0);
    // The order matters: rebuild() marks a chip as selected when its position in segments_ equals
    // the numeric value of the filter, so a new choice has to stand at its enumerator's place.
    const std::pair<QString, LineupFilter> choices[] = {
        {QStringLiteral("ALL"), LineupFilter::all}, {QStringLiteral("STARTERS"), LineupFilter::starters}, {QStringLiteral("SUBS"), LineupFilter::subs}};
    for (const auto& [text, value] : choices) {
        auto* segment = playerFilterSegment(text, chips);
        const LineupFilter v = value;
        connect(segment, &KvButtonBase::tapped, this, [this, v] { setLineupFilter(v); });
        chipRow->addWidget(segment);
        segments_ << segment;
    }
    headerRow->addWidget(chips);
    column->addWidget(header);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("playersSectionBody"));
    bodyColumn_ = new QVBoxLayout(body);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->setSpacing(12);
    // This also creates search_ and sortButton_, which rebuild() uses without a null check, so it
    // has to come before the first call.
    controls_ = buildControls();
    controls_->setParent(body);
    bodyColumn_->addWidget(controls_);
    column->addWidget(body);

    // A sync's progress changes the player's row alone; holder changes come in bursts: one
    // rebuild per turn of the event loop.
    connect(sync_, &PlayerListSync::changed, this, [this] { applySyncState(); });
    // The delivered value is ignored because rebuild() reads all providers afresh, which lets one
    // callback serve subscriptions of different types.
    const auto again = [this](const auto&) { scheduleRebuild(); };
    // The subscriptions are members, so they end with the section and their callbacks cannot reach
    // a destroyed object.
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), again));
    watches_.push_back(container_.listen(sessionDataProvider(sessionId_), again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(segmentApplyProvider, again));
    // Called directly rather than scheduled, so the section has its chips, title and body before
    // it is first shown.
    rebuild();
}

MacOSPlayerListSection::~MacOSPlayerListSection() = default;

// Folding drops the body, including the list panel and its view, and unfolding builds a new one.
// Search text, sort key and lineup filter are members and survive.
void MacOSPlayerListSection::setCollapsed(bool collapsed) {
    if (collapsed == isCollapsed_) return;
    isCollapsed_ = collapsed;
    toggle_->setFolded(collapsed, true);
    rebuild();
}

// rebuild() puts this on the sort button in capitals, so the key "load" reads LOAD SCORE. An
// unknown key still sorts, by data and name, and reads SORT.
QString MacOSPlayerListSection::sortLabel(const QString& sortBy) {
    if (sortBy == QStringLiteral("name")) return QStringLiteral("Name");
    if (sortBy == QStringLiteral("distance")) return QStringLiteral("Distance");
    if (sortBy == QStringLiteral("speed")) return QStringLiteral("Speed");
    // Ordered by the load score; the rows' LOAD cell shows the player load.
    if (sortBy == QStringLiteral("load")) return QStringLiteral("Load score");
    return QStringLiteral("Sort");
}

// Joins three lists by player id, with the session's players as the base: data rows or pod
// assignments for someone who is not among them are ignored.
std::vector<MergedPlayer> MacOSPlayerListSection::mergePlayers(const std::vector<SessionPlayerModel>& sessionPlayers,
                                                               const std::vector<SessionDataModel>& sessionDataRows, const QString& sortBy,
                                                               const std::vector<PlayerPodAssignmentModel>& podAssignments) {
    // The maps hold pointers into the arguments, which is enough because they are gone when the
    // function returns. If a player has two rows, the later one replaces the earlier.
    std::map<QString, const SessionDataModel*> dataByPlayer;
    for (const SessionDataModel& row : sessionDataRows)
        if (row.player_id) dataByPlayer[*row.player_id] = &row;
    std::map<QString, const PlayerPodAssignmentModel*> podByPlayer;
    for (const PlayerPodAssignmentModel& a : podAssignments) podByPlayer[a.player_id] = &a;

    std::vector<MergedPlayer> out;
    for (const SessionPlayerModel& sp : sessionPlayers) {
        // An entry whose player was not loaded has no name or id to show and is left out, so the
        // result can be shorter than the input.
        if (!sp.player) continue;
        MergedPlayer m;
        m.playerId = sp.player->id.value_or(QString());
        m.sessionPlayerId = sp.id;
        m.displayName = sp.player->displayName();
        m.position = sp.player->position;
        m.sessionPosition = sp.position;
        m.isStarter = sp.is_starter;
        // The row is copied into the result, so a merged player stays valid after the provider's
        // lists are replaced.
        if (auto it = dataByPlayer.find(m.playerId); it != dataByPlayer.end()) m.sessionData = *it->second;
        if (auto it = podByPlayer.find(m.playerId); it != podByPlayer.end()) m.podAssignment = *it->second;
        out.push_back(std::move(m));
    }
    const bool byMetric = sortBy == QStringLiteral("distance") || sortBy == QStringLiteral("speed") || sortBy == QStringLiteral("load");
    // Metrics sort from high to low: distances of 5200, none and 6100 come out as 6100, 5200,
    // none. Otherwise players with data come first, then by name. The stable sort keeps tied
    // players in their incoming order, so they do not jump between rebuilds.
    std::stable_sort(out.begin(), out.end(), [&](const MergedPlayer& a, const MergedPlayer& b) {
        if (byMetric) return sortValue(a, sortBy) > sortValue(b, sortBy);
        if (a.hasData() != b.hasData()) return a.hasData();
        // Capitals therefore come before small letters: "Zoe" sorts ahead of "adam".
        return a.displayName < b.displayName; // code unit by code unit
    });
    return out;
}

std::vector<MergedPlayer> MacOSPlayerListSection::filterPlayers(const std::vector<MergedPlayer>& players, const QString& query,
                                                                LineupFilter lineup) {
    const QString q = query.toLower();
    std::vector<MergedPlayer> out;
    for (const MergedPlayer& p : players) {
        // The flag is an optional with three states. Comparing it with true or false fails for an
        // unset one, so a player with no lineup appears under ALL but under neither STARTERS nor
        // SUBS.
        if (lineup == LineupFilter::starters && p.isStarter != true) continue;
        if (lineup == LineupFilter::subs && p.isStarter != false) continue;
        // The search matches part of the name or of the player's own position, ignoring case; the
        // position set for this session is not searched. An empty query lets everyone through.
        if (!q.isEmpty() && !p.displayName.toLower().contains(q) && !(p.position && p.position->toLower().contains(q))) continue;
        out.push_back(p);
    }
    return out;
}

void MacOSPlayerListSection::setSearchQuery(const QString& query) {
    searchQuery_ = query;
    // The field is written only when it differs. The query is stored first, so a change signal
    // from the field would find the new text already in place.
    if (search_->text() != query) search_->setValue(query);
    rebuild();
}

void MacOSPlayerListSection::setSortBy(const QString& sortBy) {
    sortBy_ = sortBy;
    rebuild();
}

// The chips are not touched here: rebuild() derives which one is selected from lineupFilter_, so a
// call from code and a tap end in the same state.
void MacOSPlayerListSection::setLineupFilter(LineupFilter filter) {
    lineupFilter_ = filter;
    rebuild();
}

QWidget* MacOSPlayerListSection::buildControls() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("playerControls"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    search_ = new KvSearchInput(searchQuery_, QStringLiteral("SEARCH PLAYERS..."), std::nullopt, KvSearchVariant::comfortable, row);
    search_->setObjectName(QStringLiteral("playerSearch"));
    // The typed text is already in the field, so only the stored query and the list have to
    // follow.
    connect(search_, &KvSearchInput::changed, this, [this](const QString& text) {
        searchQuery_ = text;
        rebuild();
    });
    h->addWidget(search_, 1);
    sortButton_ = playerSortButton(row);
    connect(sortButton_, &KvButtonBase::tapped, this, [this] { openSortMenu(); });
    h->addWidget(sortButton_);
    return row;
}

// Offers the four keys that sortLabel() and mergePlayers() know. The keys are compared as plain
// strings, so a new one has to be added in all three places.
PlayerListMenu* MacOSPlayerListSection::openSortMenu() {
    const std::tuple<QString, QString, KvIcon> entries[] = {
        {QStringLiteral("name"), QStringLiteral("NAME"), KvIcon::material(MaterialIcons::person)},
        {QStringLiteral("distance"), QStringLiteral("DISTANCE"), KvIcon::material(kSectionIconRuler)},
        {QStringLiteral("speed"), QStringLiteral("SPEED"), KvIcon::material(kSectionIconSpeed)},
        {QStringLiteral("load"), QStringLiteral("LOAD SCORE"), KvIcon::material(MaterialIcons::fitnessCenter)},
    };
    QList<PlayerMenuEntry> items;
    for (const auto& [value, text, icon] : entries) {
        PlayerMenuEntry e{.key = value, .label = text, .icon = icon, .current = value == sortBy_};
        if (e.current) e.fixedTone = kSectionFixedAccent;
        items << e;
    }
    // Closes an earlier menu first, so pressing the button again does not stack a second one.
    if (sortMenu_) sortMenu_->close();
    // The button is 36 high, so this point is its lower left corner and the menu hangs right below
    // it.
    sortMenu_ = PlayerListMenu::open(sortButton_, items, sortButton_->mapToGlobal(QPoint(0, 36)));
    connect(sortMenu_, &PlayerListMenu::chosen, this, [this](const QString& key) { setSortBy(key); });
    return sortMenu_;
}

// The model keeps its last rows after the list has given way to a loading or empty state. The
// accessors below ask here first, so they do not report rows that are no longer on screen.
PlayerListView* MacOSPlayerListSection::listView() const { return listPanel_ ? view_ : nullptr; }

QList<PlayerListItem> MacOSPlayerListSection::rows() const {
    QList<PlayerListItem> out;
    if (!listView()) return out;
    for (int r = 0; r < model_->rowCount(); ++r) out << model_->item(r);
    return out;
}

std::optional<PlayerListItem> MacOSPlayerListSection::rowOf(const QString& displayName) const {
    if (!listView()) return std::nullopt;
    const int r = model_->rowOfName(displayName);
    if (r < 0) return std::nullopt;
    return model_->item(r);
}

QRect MacOSPlayerListSection::rowRect(const QString& displayName) const {
    return listView() ? view_->rowRect(model_->rowOfName(displayName)) : QRect();
}

// Writes the state into each row, including players the sync does not mention: those get no
// progress and false for both flags, which is how a finished or dropped sync is cleared.
void MacOSPlayerListSection::applySyncState() {
    if (!listView()) return;
    const PlayerListSyncState& state = sync_->state();
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QString id = model_->item(r).input().player.playerId;
        std::optional<SyncProgress> progress;
        if (auto it = state.syncProgress.find(id); it != state.syncProgress.end()) progress = it->second;
        model_->setSyncState(id, progress, state.syncingPlayers.count(id) > 0, state.syncedPlayers.count(id) > 0);
    }
}

void MacOSPlayerListSection::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // A delay of 0 runs once the current events are handled, so three provider changes in one turn
    // cost one rebuild. Passing this as context drops the call if the section is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime, say from a typed letter, has cleared the flag and
        // already read the new values, so the queued one has nothing left to do.
        if (rebuildPending_) rebuild();
    });
}

// Brings header, controls and body in line with the current providers and members. It can be
// called at any time, since it reads everything anew and keeps the list panel when a list is still
// what should show.
void MacOSPlayerListSection::rebuild() {
    rebuildPending_ = false;
    const AsyncValue<SessionModel>& context = container_.read(sessionContextProvider(sessionId_));
    const AsyncValue<std::vector<SessionDataModel>>& data = container_.read(sessionDataProvider(sessionId_));
    for (KvButton* s : segments_) {
        const int i = int(segments_.indexOf(s));
        s->setSelected(i == int(lineupFilter_));
    }
    sortButton_->setTitle(sortLabel(sortBy_).toUpper());
    // The button's width depends on its title, so the layout has to ask for the size again.
    sortButton_->updateGeometry();

    QWidget* next = nullptr;
    // An error is checked first, so the error state shows even if an older value is still held.
    const SessionModel* session = context.hasError() ? nullptr : context.valueOrNull();
    if (!session) {
        setLoggedCount(toggle_, 0, 0);
        // While folded, next stays null: nothing is built, and the swap below removes whatever
        // body was there. The header's counts are still kept up to date.
        if (!isCollapsed_) next = buildLoadingState(context.hasError());
    } else {
        // Has to be a named variable: the reference below may bind to it and is used until the end
        // of this block.
        const std::vector<SessionPlayerModel> none;
        const std::vector<SessionPlayerModel>& sessionPlayers = session->session_players ? *session->session_players : none;
        const std::vector<SessionDataModel>* rows = data.hasError() ? nullptr : data.valueOrNull();
        if (!rows) {
            // Without data rows nobody can count as logged, but the number of players is known
            // from the session and already shown.
            setLoggedCount(toggle_, 0, int(sessionPlayers.size()));
            if (!isCollapsed_) next = buildLoadingState(data.hasError());
        } else {
            const std::vector<PlayerPodAssignmentModel> noPods;
            const std::vector<MergedPlayer> merged =
                mergePlayers(sessionPlayers, *rows, sortBy_, session->player_pod_assignments ? *session->player_pod_assignments : noPods);
            // Counted before filtering, so searching or picking STARTERS does not change the
            // header.
            const int logged = int(std::count_if(merged.begin(), merged.end(), [](const MergedPlayer& m) { return m.hasData(); }));
            setLoggedCount(toggle_, logged, int(merged.size()));
            if (!isCollapsed_) {
                const std::vector<MergedPlayer> shown = filterPlayers(merged, searchQuery_, lineupFilter_);
                next = shown.empty() ? buildEmptyState() : showPlayerList(shown, *session);
            }
        }
    }
    // The controls stay while the list is empty, because a search that matches nobody must still
    // be editable. They go while either source is missing or has failed.
    controls_->setVisible(!isCollapsed_ && session && data.valueOrNull() && !data.hasError());
    // Loading, error and empty boxes are new on each rebuild and so always replaced. The list
    // panel comes back as the same pointer and stays, which keeps its view alive across updates.
    if (bodyState_ && bodyState_ != next) {
        // deleteLater() waits for the event loop, so hiding comes first; otherwise the old and the
        // new body would share the layout for a moment.
        bodyState_->hide();
        bodyState_->deleteLater();
        if (bodyState_ == listPanel_) {
            // The view goes with its panel; a later list gets a new one.
            view_ = nullptr;
            listPanel_ = nullptr;
        }
        bodyState_ = nullptr;
    }
    // A panel that was kept is already in the layout and must not be added again.
    if (next && next != bodyState_) {
        bodyColumn_->addWidget(next);
        next->show();
        bodyState_ = next;
    }
    // Hiding the whole body also removes the 12 pixels of spacing under the header, which a
    // visible but empty widget would leave.
    bodyColumn_->parentWidget()->setVisible(!isCollapsed_);
    updateGeometry();
}

// Builds a new box each time. rebuild() takes it as the current body and disposes of it at the
// next swap.
QWidget* MacOSPlayerListSection::buildLoadingState(bool hasError) {
    auto* box = new QWidget(this);
    box->setObjectName(hasError ? QStringLiteral("playersError") : QStringLiteral("playersLoading"));
    box->setMinimumHeight(96);
    auto* v = new QVBoxLayout(box);
    if (hasError) {
        v->addWidget(new PlayersErrorLine(box), 0, Qt::AlignCenter);
    } else {
        v->addWidget(new KvSpinner(24, 2.5, box), 0, Qt::AlignCenter);
    }
    return box;
}

QWidget* MacOSPlayerListSection::buildEmptyState() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("playersEmpty"));
    box->setMinimumHeight(160);
    auto* v = new QVBoxLayout(box);
    v->setSpacing(8);
    v->addStretch(1);
    v->addWidget(new KvIconView(KvIcon::material(MaterialIcons::people), 32, KvColor::inkSubtle, box), 0, Qt::AlignHCenter);
    const bool searching = !searchQuery_.isEmpty();
    v->addWidget(new KvLabel(searching ? QStringLiteral("NO MATCHING PLAYERS") : QStringLiteral("NO PLAYERS"), sectionTitleStyle(), KvColor::ink, box),
                 0, Qt::AlignHCenter);
    auto* message = new KvLabel(searching ? QStringLiteral("Try adjusting your search") : QStringLiteral("Add players to track performance"),
                                KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, box);
    message->setReadableOn(KvColor::surface);
    v->addWidget(message, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return box;
}

// Collects everything a row draws into one value. The units and segment states are read once here,
// and the constructor listens to their providers, so a change to one of them leads back to this
// function.
std::vector<PlayerListItemInput> MacOSPlayerListSection::rowInputs(const std::vector<MergedPlayer>& players, const SessionModel& session) const {
    const SpeedUnit speed = container_.read(speedUnitProvider);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    const SegmentApplyStates& applying = container_.read(segmentApplyProvider);
    const PlayerListSyncState& syncState = sync_->state();
    std::vector<PlayerListItemInput> out;
    for (const MergedPlayer& p : players) {
        PlayerListItemInput in{.player = p, .session = session, .speedUnit = speed, .distanceUnit = distance};
        // setRows() replaces the rows, so the sync state has to be included here; otherwise a
        // rebuild during a sync would wipe its progress until the next change.
        if (auto it = syncState.syncProgress.find(p.playerId); it != syncState.syncProgress.end()) in.syncProgress = it->second;
        in.isSyncing = syncState.syncingPlayers.count(p.playerId) > 0;
        in.isSynced = syncState.syncedPlayers.count(p.playerId) > 0;
        if (auto it = applying.find(p.playerId); it != applying.end()) in.segmentApplyState = it->second;
        in.canClearData = p.hasData();
        out.push_back(std::move(in));
    }
    return out;
}

QWidget* MacOSPlayerListSection::showPlayerList(const std::vector<MergedPlayer>& players, const SessionModel& session) {
    // The panel and view are made on first need and reused until another body replaces them. The
    // model lives as long as the section and is attached to each new view.
    if (!listPanel_) {
        // Made without a parent because the panel's constructor adopts it.
        view_ = new PlayerListView();
        view_->setPlayerModel(model_);
        wireView(view_);
        listPanel_ = new PlayerListPanel(view_, this);
    }
    // The current row follows its player when the list changes.
    const QString current = view_->currentRow() >= 0 ? model_->item(view_->currentRow()).input().player.playerId : QString();
    model_->setRows(rowInputs(players, session));
    // Steps in only when the update lost the current row. A player who was filtered out has no row
    // and leaves none current. NoUpdate moves the current index without changing the selection.
    if (!current.isEmpty() && view_->currentRow() < 0) {
        if (const int r = model_->rowOfPlayer(current); r >= 0) view_->selectionModel()->setCurrentIndex(model_->index(r), QItemSelectionModel::NoUpdate);
    }
    return listPanel_;
}

// Runs once for each view, right after it is created; calling it again for the same view would
// start every action twice.
void MacOSPlayerListSection::wireView(PlayerListView* view) {
    // Each action takes the row's player and the session as the row shows them.
    const auto player = [this](int row) { return model_->item(row).input().player; };
    const auto session = [this](int row) { return model_->item(row).input().session; };
    connect(view, &PlayerListView::tapped, this, [this, player](int row) { emit playerOpened(player(row).playerId); });
    connect(view, &PlayerListView::syncRequested, this, [this, player](int row) { sync_->handlePlayerSyncTap(player(row)); });
    // The actions are coroutines and a slot cannot wait for them, so spawn() starts them on their
    // own; the text names the task.
    connect(view, &PlayerListView::reassignPodRequested, this,
            [this, player](int row) { spawn(handleReassignPod(player(row)), "PlayerList.reassignPod"); });
    connect(view, &PlayerListView::setPositionRequested, this,
            [this, player, session](int row) { spawn(handleSetPosition(player(row), session(row)), "PlayerList.setPosition"); });
    connect(view, &PlayerListView::setLineupRequested, this,
            [this, player](int row, std::optional<bool> v) { spawn(handleSetLineup(player(row), v), "PlayerList.setLineup"); });
    connect(view, &PlayerListView::removeRequested, this, [this, player](int row) { spawn(confirmRemovePlayer(player(row)), "PlayerList.remove"); });
    connect(view, &PlayerListView::clearDataRequested, this, [this, player](int row) {
        // Looks at the row again when the request arrives, so a player without data does not get
        // as far as the question.
        if (player(row).hasData()) spawn(confirmClearData(player(row)), "PlayerList.clearData");
    });
}

// ---- actions --------------------------------------------------------------------------------

QCoro::Task<void> MacOSPlayerListSection::handleSetLineup(MergedPlayer player, std::optional<bool> isStarter) {
    // The section may be destroyed during the wait. The guarded pointer then turns null, and the
    // container and session id are copied beforehand so that no member is read afterwards.
    QPointer<MacOSPlayerListSection> self(this);
    ProviderContainer* container = &container_;
    const QString sessionId = sessionId_;
    std::optional<QString> failure;
    try {
        co_await setSessionPlayerLineup(container, sessionId, player.playerId, isStarter);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // With the section gone there is no place to show a message, but the change itself has been
    // sent and is not taken back.
    if (!self) co_return;
    if (failure) {
        StandardSnackbar::show(self, QStringLiteral("Failed to update lineup: ") + *failure, SnackbarType::error);
        co_return;
    }
    // An unset value reports the lineup as cleared, true as starter and false as sub. The list is
    // not updated here; that happens when a watched provider changes.
    const QString text = !isStarter ? QStringLiteral("Cleared ") + player.displayName + QStringLiteral("’s lineup")
                         : *isStarter ? QStringLiteral("Marked ") + player.displayName + QStringLiteral(" as starter")
                                      : QStringLiteral("Marked ") + player.displayName + QStringLiteral(" as sub");
    StandardSnackbar::show(self, text);
}

QCoro::Task<void> MacOSPlayerListSection::handleSetPosition(MergedPlayer player, SessionModel session) {
    // Combines the position from the data row, the player's own and the one set for this session.
    // Without a data row the first is passed as unset.
    const std::optional<QString> current =
        effectiveSessionPosition(player.sessionData ? player.sessionData->position : std::nullopt, player.position, player.sessionPosition);
    // The members are read to start the call and nothing follows it, so no check for a destroyed
    // section is needed here.
    co_await showSessionPositionDialog(this, current, player.playerId, player.displayName, &container_, sessionId_, session.sport);
}

QCoro::Task<void> MacOSPlayerListSection::handleReassignPod(MergedPlayer player) {
    co_await showReassignPodFlow(this, player.podAssignment, player.playerId, player.displayName, &container_, sessionId_);
}

// Asks through the desktop service taken from the container. It gives the answer only, so callers
// must check that the section still exists before using it.
QCoro::Task<bool> MacOSPlayerListSection::confirm(QString title, QString text, QString action, QString name) {
    KvConfirmQuestion question{.title = title, .text = text, .confirm = action, .objectName = name, .cancel = QStringLiteral("Cancel"), .width = 440};
    // Held in a local so that the service stays alive until the question is answered.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    co_return co_await desktop->confirm(this, std::move(question));
}

QCoro::Task<void> MacOSPlayerListSection::confirmRemovePlayer(MergedPlayer player) {
    QPointer<MacOSPlayerListSection> self(this);
    ProviderContainer* container = &container_;
    const QString sessionId = sessionId_;
    // The warning about deleted data appears only if there is some. The same copied player decides
    // what is passed to the removal, so the request matches what was confirmed even if data
    // arrives meanwhile.
    const QString text = player.hasData() ? QStringLiteral("This will remove ") + player.displayName +
                                                QStringLiteral(" from the session and permanently delete their session data. This cannot be undone.")
                                          : QStringLiteral("This will remove ") + player.displayName + QStringLiteral(" from the session.");
    const bool yes = co_await confirm(QStringLiteral("Remove Player?"), text, QStringLiteral("Remove"), QStringLiteral("confirmRemovePlayer"));
    // Both a refusal and a section that vanished behind the question end here, before anything is
    // removed.
    if (!yes || !self) co_return;
    std::optional<QString> failure;
    try {
        co_await removeSessionPlayer(container, sessionId, player.sessionPlayerId, player.playerId, player.hasData());
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // A second check, because the removal is another wait during which the section can go.
    if (!self) co_return;
    if (failure) StandardSnackbarVariants::error(self, QStringLiteral("Failed to remove player: ") + *failure);
    else StandardSnackbarVariants::success(self, player.displayName + QStringLiteral(" removed from session"));
}

// Unlike a removal, this leaves the player in the session.
QCoro::Task<void> MacOSPlayerListSection::confirmClearData(MergedPlayer player) {
    QPointer<MacOSPlayerListSection> self(this);
    ProviderContainer* container = &container_;
    const QString sessionId = sessionId_;
    const bool yes = co_await confirm(QStringLiteral("Clear Player Data?"),
                                      QStringLiteral("This will delete all session data, GPS cache, and pod assignment for ") + player.displayName +
                                          QStringLiteral(". The player will remain in the session and can be re-synced. This cannot be undone."),
                                      QStringLiteral("Clear Data"), QStringLiteral("confirmClearData"));
    if (!yes || !self) co_return;
    std::optional<QString> failure;
    try {
        // Stays unset for a player without a pod, so the call can tell that there is no assignment
        // to clear.
        std::optional<QString> assignment;
        if (player.podAssignment) assignment = player.podAssignment->id;
        co_await clearSessionPlayerData(container, sessionId, player.playerId, assignment);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    if (failure) StandardSnackbarVariants::error(self, QStringLiteral("Failed to clear data: ") + *failure);
    else StandardSnackbarVariants::success(self, QStringLiteral("Data cleared for ") + player.displayName);
}

} // namespace kv
