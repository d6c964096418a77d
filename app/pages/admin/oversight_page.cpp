/*
 * Shows teams and sessions as two searchable, paged lists under the tabs of one page. A tab's body
 * is built when the tab is first shown and then listens to its own provider: each new state is
 * turned into plain rows and paging values, which the body applies to its widgets. Searches, page
 * turns and retries travel back to the provider's notifier through hooks, so the body itself knows
 * nothing of teams or sessions. Returning to a tab that is already built reloads it.
 */
#include "app/pages/admin/oversight_page.h"
#include "app/utils/date_text.h"

#include "app/components/kv_button.h"
#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_pagination_bar.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/session_oversight_provider.h"
#include "app/providers/admin/team_oversight_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/plural_text.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kv {

namespace {

// Used both to measure a chip's text and to draw it. If the two differed, the box around the text
// would no longer fit.
TextStyle oversightChipStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }

// Leaves out parts that are missing or empty, so no separator is left dangling: "Rugby", nothing
// and "Senior" give "Rugby · Senior". With no part left the result is empty, which makes the row
// centre its title.
QString oversightJoined(std::initializer_list<std::optional<QString>> parts) {
    QStringList out;
    for (const std::optional<QString>& p : parts)
        if (p && !p->isEmpty()) out << *p;
    return out.join(QStringLiteral(" · "));
}

// The two tabs, painted over the theme: the shown one in ink with an accent bar under it.
class OversightTabBar final : public QTabBar {
public:
    explicit OversightTabBar(QWidget* parent = nullptr) : QTabBar(parent) {
        // The base line is switched off and the tabs keep their hinted width instead of
        // stretching, since paintEvent draws the bar's whole look itself.
        setDrawBase(false);
        setExpanding(false);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    QSize tabSizeHint(int index) const override {
        // Measured in upper case and in the weight that paintEvent uses, so the hint fits what is
        // drawn. The 40 added leaves about 20 on either side of the text.
        const QSizeF s = KvText::measure(tabStyle(index == currentIndex()), tabText(index).toUpper());
        return QSize(int(s.width()) + 40, 44);
    }
    // The base class is not called, so whatever the bar should show has to be drawn here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = KvTokens::of(this);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            const bool current = i == currentIndex();
            const QColor ink = current ? t.readable(t.ink, t.surface) : t.readable(t.inkMuted, t.surface);
            KvText::draw(p, r, tabStyle(current).copyWith({.color = ink}), tabText(i).toUpper(), {.alignment = Qt::AlignCenter});
            // The bar ends flush with the tab: for a tab 100 wide and 44 high at the origin,
            // bottom() is 43, so the bar covers x 12 to 88 and y 41 to 44.
            if (current) p.fillRect(QRectF(r.left() + 12, r.bottom() - 2, r.width() - 24, 3), t.accent);
            if (current && hasFocus()) KvPaint::focusRing(p, QRectF(r).adjusted(4, 6, -4, -6), 4, t.accent);
        }
    }

private:
    static TextStyle tabStyle(bool current) {
        return KvTheme::monoStyle({.fontSize = 12, .fontWeight = current ? 700 : 500, .letterSpacing = 1.0});
    }
};

// A tab's view of its holder's state: the rows made from the state's items and the paging.
template <typename State, typename Item>
OversightView oversightView(const State& s, const std::vector<Item>& items, OversightRow (*toRow)(const Item&)) {
    // Works for both states because it relies only on the members they share; the items come in
    // separately, as each state names its list differently. pageCount() and hasNextPage() are
    // evaluated here, so the view carries plain values.
    OversightView v;
    v.rows.reserve(items.size());
    for (const Item& item : items) v.rows.push_back(toRow(item));
    v.totalCount = s.totalCount;
    v.currentPage = s.currentPage;
    v.pageCount = s.pageCount();
    v.hasNextPage = s.hasNextPage();
    v.searchQuery = s.searchQuery;
    v.isLoading = s.isLoading;
    v.error = s.error;
    return v;
}

// One tab's body over its holder: its texts, the holder's operations and its rows as the view.
template <typename Holder, typename Item>
OversightBody* oversightTab(ProviderContainer* c, const NotifierProvider<Holder>& provider, QString hint, QString emptyText, QString noun,
                            QCoro::Task<void> (Holder::*reload)(), std::vector<Item> Holder::State::*items,
                            OversightRow (*toRow)(const Item&)) {
    // The hooks keep this address and not a copy, so the provider has to outlive the body. The
    // same goes for the container.
    const NotifierProvider<Holder>* p = &provider;
    // Each hook looks up the notifier when it runs instead of holding on to one. The reload method
    // is passed in as a member pointer because the two holders name theirs differently, while
    // search and paging have the same names in both.
    OversightBody::Hooks hooks{
        .hint = std::move(hint),
        .emptyText = std::move(emptyText),
        .noun = std::move(noun),
        .search = [c, p](const QString& text) { spawn(c->notifier(*p).search(text), "OversightPage.search"); },
        .retry = [c, p, reload] { spawn((c->notifier(*p).*reload)(), "OversightPage.retry"); },
        .next = [c, p] { spawn(c->notifier(*p).nextPage(), "OversightPage.nextPage"); },
        .previous = [c, p] { spawn(c->notifier(*p).previousPage(), "OversightPage.previousPage"); },
    };
    // Made without a parent; showTab gives it one by adding it to the tab's layout.
    auto* body = new OversightBody(std::move(hooks));
    // The callback uses the bare body pointer, so the subscription must not outlive the body. That
    // is why it is handed to the body to hold.
    body->hold(c->listen(provider, [body, items, toRow](const typename Holder::State& s) { body->apply(oversightView(s, s.*items, toRow)); }, true));
    return body;
}

} // namespace

OversightRow teamOversightRow(const TeamModel& team) {
    OversightRow r;
    // A missing name and an empty one are treated alike, so a row never has a blank title.
    r.title = team.name && !team.name->isEmpty() ? *team.name : QStringLiteral("Unnamed team");
    r.details = oversightJoined({consoleWords(team.sport), team.age_group, team.level});
    // A count that is not there is shown as 0, so a team row has both chips in any case.
    r.chips = {{countOf(team.playerCount.value_or(0), QStringLiteral("PLAYER")), KvChipTone::defaultTone},
               {QString::number(team.sessionCount.value_or(0)) + QStringLiteral(" SESSIONS"), KvChipTone::defaultTone}};
    return r;
}

// No value means no chip. Any other text gives one: " red " is trimmed and upper-cased to "RED"
// and becomes "High" in red, while a word outside the three known ones keeps its own wording in
// the default tone.
std::optional<std::pair<QString, KvChipTone>> sessionIntensityChip(const std::optional<QString>& intensity) {
    if (!intensity) return std::nullopt;
    const QString stored = intensity->trimmed().toUpper();
    // The traffic-light values in words, in their tones.
    if (stored == QLatin1String("RED")) return std::pair{QStringLiteral("High"), KvChipTone::red};
    if (stored == QLatin1String("AMBER")) return std::pair{QStringLiteral("Medium"), KvChipTone::amber};
    if (stored == QLatin1String("GREEN")) return std::pair{QStringLiteral("Low"), KvChipTone::green};
    return std::pair{consoleWords(intensity).value_or(QString()), KvChipTone::defaultTone};
}

OversightRow sessionOversightRow(const SessionModel& session) {
    OversightRow r;
    r.title = session.name && !session.name->isEmpty() ? *session.name : QStringLiteral("Unnamed session");
    // The date stays empty when the session has none, and oversightJoined then skips it, so the
    // details start with the sport.
    std::optional<QString> date;
    if (session.date) date = formatDate(*session.date, DateForm::shortForm);
    r.details = oversightJoined({date, consoleWords(session.sport), consoleWords(session.activity)});
    if (auto chip = sessionIntensityChip(session.session_intensity)) r.chips.push_back(*chip);
    return r;
}

// ---- the list -------------------------------------------------------------------------------

OversightRowModel::OversightRowModel(QObject* parent)
    : KvRowsModel<OversightRow>([](const OversightRow& r) { return r.title; }, parent) {}

QVariant OversightRowModel::data(const QModelIndex& index, int role) const {
    // An index outside the rows gets an empty value, which keeps row() within its range.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OversightRow& r = row(index.row());
    if (role == Qt::DisplayRole) return r.title;
    // The delegate cuts long text with an ellipsis, so the tooltip and the accessible text carry
    // the row in full, chips included: "Lions, Rugby · Senior, High".
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        QStringList parts{r.title};
        if (!r.details.isEmpty()) parts << r.details;
        for (const auto& chip : r.chips) parts << chip.first;
        return parts.join(QStringLiteral(", "));
    }
    return {};
}

OversightRowDelegate::OversightRowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {
    // The order has to match the numeric values of KvChipTone, because paint() uses the tone as an
    // index into toneChips_. A new tone needs an entry here, a larger array and a higher loop
    // limit.
    const KvChipTone tones[5] = {KvChipTone::defaultTone, KvChipTone::accent, KvChipTone::red, KvChipTone::amber, KvChipTone::green};
    for (int i = 0; i < 5; ++i) {
        // These chips are never shown; paint() only asks them for their colours. The view is their
        // parent and deletes them.
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

// The height does not depend on the row, which is what lets the list use uniform item sizes.
QSize OversightRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void OversightRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // An unchecked cast: the view has to use OversightRowModel directly. With a proxy model in
    // between, this pointer would be wrong.
    const auto* model = static_cast<const OversightRowModel*>(index.model());
    const OversightRow& r = model->row(index.row());
    const KvTokens& t = KvTokens::of(view_);
    // The view paints its other rows with the same painter, so the changes made here are undone by
    // restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // A view can keep a current row after losing the focus, so the row is raised only while the
    // view itself has it.
    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    const QColor bg = focused ? t.raised : t.surface;
    p->fillRect(rect, bg);
    // The last row gets no line, as there is no row under it to be separated from.
    if (index.row() < model->rowCount() - 1) KvPaint::hline(*p, rect.left(), rect.right() + 1, rect.bottom() + 0.5, t.line);
    int right = rect.right() - 16;
    // Chips are placed from the right edge inwards, so the list is walked backwards to leave the
    // first chip leftmost. In a row whose right() is 399, a text 50 wide gives a box from 317 to
    // 383, and the next chip ends at 311.
    for (auto it = r.chips.rbegin(); it != r.chips.rend(); ++it) {
        const KvChip* c = toneChips_[int(it->second)];
        const QSizeF s = KvText::measure(oversightChipStyle(), it->first);
        const QRect chip(right - int(s.width()) - 16, rect.center().y() - int(s.height() + 8) / 2, int(s.width()) + 16, int(s.height()) + 8);
        KvPaint::box(*p, chip, 8, c->fillColor(), c->borderColor());
        KvText::draw(*p, chip, oversightChipStyle().copyWith({.color = c->textColor()}), it->first, {.alignment = Qt::AlignCenter});
        right = chip.left() - 6;
    }
    const int left = rect.left() + 16;
    // The text takes what the chips leave: with the left edge at 16 and the last chip's limit at
    // 311, that is 285. When the chips fill a narrow row the difference turns negative and is held
    // at 0.
    const int width = std::max(0, right - 10 - left);
    const TextStyle titleStyle = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700});
    const TextStyle detailStyle = KvTheme::sansStyle({.fontSize = 11});
    const bool hasDetails = !r.details.isEmpty();
    const int titleTop = hasDetails ? rect.top() + 11 : rect.center().y() - 10;
    KvText::draw(*p, QRectF(left, titleTop, width, 20), titleStyle.copyWith({.color = t.readable(t.ink, bg)}), r.title,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    if (hasDetails)
        KvText::draw(*p, QRectF(left, titleTop + 22, width, 16), detailStyle.copyWith({.color = t.readable(t.inkSubtle, bg)}), r.details,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    p->restore();
}

// ---- one tab --------------------------------------------------------------------------------

OversightBody::OversightBody(Hooks hooks, QWidget* parent) : KvWidget(parent), hooks_(std::move(hooks)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("oversightTopBar"));
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(16, 12, 16, 12);
    bh->setSpacing(12);
    search_ = new KvSearchInput(QString(), hooks_.hint, std::nullopt, KvSearchVariant::comfortable);
    connect(search_, &KvSearchInput::changed, this, [this](const QString& text) {
        if (hooks_.search) hooks_.search(text);
    });
    bh->addWidget(search_, 1);
    total_ = new KvLabel(QStringLiteral("0 total"), KvTheme::monoStyle({.fontSize = 11}), KvColor::inkSubtle);
    total_->setReadableOn(KvColor::surface);
    total_->setObjectName(QStringLiteral("oversightTotal"));
    bh->addWidget(total_);
    v->addWidget(bar);
    // This one pixel gap is where paintEvent draws the line under the bar. Without it the widget
    // below would lie over the line.
    v->addSpacing(1);
    bar_ = bar;

    auto* host = new QWidget;
    // Loading, status and list lie on top of each other and apply() picks the one to show. The
    // status page serves both the error and the empty state, so apply() has to set its glyph,
    // text, colours and retry button each time.
    body_ = new QStackedLayout(host);
    loading_ = new QWidget;
    auto* lv = new QVBoxLayout(loading_);
    lv->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    status_ = new QWidget;
    auto* sv = new QVBoxLayout(status_);
    sv->addStretch(1);
    glyph_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 28}), KvColor::inkMuted);
    glyph_->setAlignment(Qt::AlignCenter);
    sv->addWidget(glyph_, 0, Qt::AlignHCenter);
    message_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    message_->setAlignment(Qt::AlignCenter);
    message_->setObjectName(QStringLiteral("oversightMessage"));
    sv->addWidget(message_, 0, Qt::AlignHCenter);
    retry_ = KvButton::textButton(QStringLiteral("RETRY"), true);
    retry_->setObjectName(QStringLiteral("oversightRetry"));
    connect(retry_, &KvButtonBase::tapped, this, [this] {
        if (hooks_.retry) hooks_.retry();
    });
    sv->addWidget(retry_, 0, Qt::AlignHCenter);
    sv->addStretch(1);
    body_->addWidget(status_);

    listHost_ = new QWidget;
    auto* lh = new QVBoxLayout(listHost_);
    lh->setContentsMargins(0, 0, 0, 0);
    list_ = adminListView(QStringLiteral("oversightList"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view measures one row and uses that size for all, so it need not ask for each. This
    // holds only as long as sizeHint gives every row the same height.
    list_->setUniformItemSizes(true);
    model_ = new OversightRowModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new OversightRowDelegate(list_));
    lh->addWidget(list_);
    body_->addWidget(listHost_);
    v->addWidget(host, 1);

    // The pager sits outside the stack, under it, so it stays in place while the content switches
    // to loading or an error. The layout takes no room while it is empty.
    pagerHost_ = new QVBoxLayout;
    pagerHost_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(pagerHost_);
    setTabOrder(search_, list_);
}

OversightBody::~OversightBody() = default;

void OversightBody::paintEvent(QPaintEvent*) {
    // The top bar on the surface with a line under it.
    QPainter p(this);
    const KvTokens& t = tokens();
    const QRect r = bar_->geometry();
    p.fillRect(r, t.surface);
    // bottom() is the bar's last pixel row, so one more lands in the gap: a bar 50 high from 0 has
    // its line at y 50.
    p.fillRect(QRect(r.left(), r.bottom() + 1, r.width(), 1), t.line);
}

// Brings all widgets in line with one state and can be called any number of times. Loading goes
// before an error and an error before the empty text, so a failed load without rows shows its
// message and not "No teams found".
void OversightBody::apply(const OversightView& view) {
    // The field is written only when it differs, so a state that merely confirms the query leaves
    // the user's typing alone.
    if (search_->text() != view.searchQuery) search_->setValue(view.searchQuery);
    total_->setText(QString::number(view.totalCount) + QStringLiteral(" total"));
    // The rows are set whatever is shown, so the hidden list is already up to date when it comes
    // to the front.
    model_->setRows(view.rows);
    if (view.isLoading) {
        shown_ = QStringLiteral("loading");
        body_->setCurrentWidget(loading_);
    } else if (view.error) {
        glyph_->setText(QStringLiteral("⚠"));
        glyph_->setColorRole(KvColor::red);
        glyph_->setReadableOn(KvColor::background);
        message_->setText(*view.error);
        message_->setColorRole(KvColor::red);
        message_->setReadableOn(KvColor::background);
        retry_->show();
        shown_ = QStringLiteral("error");
        body_->setCurrentWidget(status_);
    } else if (view.rows.empty()) {
        glyph_->setText(QStringLiteral("◌"));
        glyph_->setColorRole(KvColor::inkMuted);
        glyph_->setReadableOn(KvColor::background);
        message_->setText(hooks_.emptyText);
        message_->setColorRole(KvColor::inkMuted);
        message_->setReadableOn(KvColor::background);
        // The button may still be visible from an earlier error, and an empty result has nothing
        // to retry.
        retry_->hide();
        shown_ = QStringLiteral("empty");
        body_->setCurrentWidget(status_);
    } else {
        shown_ = QStringLiteral("list");
        body_->setCurrentWidget(listHost_);
    }

    // The pager takes its numbers in its constructor, so each state gets a new one. Deleting the
    // old one also takes it out of pagerHost_.
    delete pager_;
    pager_ = nullptr;
    // A single page needs no pager, nor does an empty result.
    if (view.pageCount >= 2) {
        pager_ = new KvPaginationBar(view.currentPage, view.pageCount, int(view.totalCount), hooks_.noun);
        pager_->setObjectName(QStringLiteral("oversightPager"));
        // Pages count from 0, so the first page has nothing before it and previous works from page
        // 1 on.
        pager_->previousButton()->setActive(view.currentPage >= 1);
        pager_->nextButton()->setActive(view.hasNextPage);
        connect(pager_, &KvPaginationBar::previousPressed, this, [this] {
            if (hooks_.previous) hooks_.previous();
        });
        connect(pager_, &KvPaginationBar::nextPressed, this, [this] {
            if (hooks_.next) hooks_.next();
        });
        pagerHost_->addWidget(pager_);
    }
}

// ---- the page -------------------------------------------------------------------------------

OversightPage::OversightPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    // The tab bar comes first because the page frame takes it as its bottom part.
    tabs_ = new OversightTabBar;
    tabs_->setObjectName(QStringLiteral("oversightTabs"));
    tabs_->addTab(QStringLiteral("Teams"));
    tabs_->addTab(QStringLiteral("Sessions"));
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("OversightPage"), QStringLiteral("Oversight"), {.showBackButton = false, .bottom = tabs_});
    stack_ = new QStackedWidget;
    // A reference to the pointer, so that the assignment fills hosts_ itself. Both hosts enter the
    // stack in tab order, which lets one index serve tabs, stack, hosts and bodies.
    for (QWidget*& host : hosts_) {
        host = new QWidget;
        auto* hv = new QVBoxLayout(host);
        hv->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(host);
    }
    v->addWidget(stack_, 1);
    // Connected only now because adding the first tab already emits currentChanged, and showTab
    // needs the stack and the hosts. That early signal is missed, so the first tab is shown by
    // hand.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    showTab(0);
    // The index is read when the reload happens, so it is the tab shown at that moment that loads
    // again.
    adminPageReloads(this, [this] { reloadTab(tabs_->currentIndex()); });
}

OversightPage::~OversightPage() = default;

void OversightPage::showTab(int index) {
    ProviderContainer* c = &container_;
    // A body is built once and kept, so a tab that is shown again has its widgets as they were and
    // only fetches its data anew.
    if (bodies_[index]) {
        reloadTab(index);
    } else {
        if (index == 0)
            bodies_[0] = oversightTab(c, teamOversightProvider, QStringLiteral("Search teams by name…"), QStringLiteral("No teams found"),
                                      QStringLiteral("TEAM"), &TeamOversight::loadTeams, &TeamOversightState::teams, &teamOversightRow);
        else
            bodies_[1] = oversightTab(c, sessionOversightProvider, QStringLiteral("Search sessions by name…"), QStringLiteral("No sessions found"),
                                      QStringLiteral("SESSION"), &SessionOversight::loadSessions, &SessionOversightState::sessions,
                                      &sessionOversightRow);
        // The layout makes the body a child of its host, which from then on deletes it.
        hosts_[index]->layout()->addWidget(bodies_[index]);
    }
    body_ = bodies_[index];
    stack_->setCurrentIndex(index);
    // Set on every switch, so that Tab leads from the tab bar to the search field of the body now
    // in front.
    setTabOrder(tabs_, body_->searchInput());
}

void OversightPage::reloadTab(int index) {
    // The bodies listen to these same holders, so a reload needs no call to a body: the new state
    // reaches apply() through the subscription.
    if (index == 0) spawn(container_.notifier(teamOversightProvider).loadTeams(), "OversightPage.reload");
    else spawn(container_.notifier(sessionOversightProvider).refresh(), "OversightPage.reload");
}

} // namespace kv
