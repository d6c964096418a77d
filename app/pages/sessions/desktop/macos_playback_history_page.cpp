/*
 * Builds the desktop page that lists the sessions whose GPS files were imported here and opens
 * them for playback. Data flows one way: the provider publishes a state, apply() copies its
 * entries into all_, the model holds the shown subset, and the delegate paints it. Opening,
 * removing and clearing run as spawned coroutines, and removals and clears come back through the
 * same subscription instead of editing the list directly. Rows are addressed by position, so the
 * selection is dropped when the rows are replaced. The selection is held twice, in the page and in
 * the delegate, and setSelected() keeps both equal.
 */
#include "app/pages/sessions/desktop/macos_playback_history_page.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/sessions/desktop/components/playback_action_sheet.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/relative_time.h"
#include "platform/base/task_guard.h"
#include "platform/router/router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// 68 px is the 44 px icon box with 12 px above and below it. A row whose file is missing grows by
// 18 px to 86 for its extra line, so sizeHint() and paint() have to agree on both numbers.
constexpr int kHistoryRowHeight = 68;
constexpr int kHistoryMissingLine = 18;

// Blends top over bottom and gives an opaque colour, so readable inks can be computed against what
// is really seen. With alpha 0.5 each channel is the average: 0.2 over 0.8 gives 0.5.
QColor historyMix(const QColor& top, double alpha, const QColor& bottom) {
    return QColor::fromRgbF(float(top.redF() * alpha + bottom.redF() * (1 - alpha)), float(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

// A toolbar action: icon and label, in the ink or the red tone.
KvButton* historyBarButton(KvIcon icon, const QString& label, bool red, QWidget* parent) {
    // The red is adjusted separately for the resting and the hovered background, because a tone
    // that reads on the surface need not read on the raised colour. The plain ink is used as it is
    // in both.
    const KvTone ink = red ? KvTone::readableOn(KvColor::red, KvColor::surface) : KvTone(KvColor::ink);
    const KvTone hoverInk = red ? KvTone::readableOn(KvColor::red, KvColor::raised) : KvTone(KvColor::ink);
    auto* b = new KvButton({.normal = {{}, {}, ink},
                            .hover = KvButtonColors{KvColor::raised, {}, hoverInk},
                            .radius = 6,
                            .text = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}),
                            .iconSize = 16,
                            .iconGap = 6,
                            .padX = 10,
                            .height = 32},
                           label, icon, parent);
    return b;
}

// A strip with a one pixel line on the side that faces the page body: the bottom edge for the
// toolbar, the top edge for the status bar. Layouts placed inside leave a 1 px margin on that
// side, so children don't cover the line.
class HistoryBar : public KvWidget {
public:
    explicit HistoryBar(int height, bool top) : top_(top) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        p.fillRect(top_ ? QRect(0, 0, width(), 1) : QRect(0, height() - 1, width(), 1), t.line);
    }

private:
    bool top_;
};

// The large icon of the empty pane. The colour is looked up at each paint and not stored, so a
// repaint is enough to follow a changed theme; setIcon() asks for one because the icon is swapped
// while the widget lives.
class HistoryIcon : public KvWidget {
public:
    HistoryIcon() { setFixedSize(64, 64); }
    void setIcon(KvIcon icon) {
        icon_ = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        // The muted ink, only as faint as still reads (3:1) on the page.
        paintKvIcon(p, QRectF(rect()), icon_, 64, t.readable(t.inkSubtle, t.background, 3.0));
    }

private:
    KvIcon icon_;
};

} // namespace

// Paints one entry: icon box, title, players and time, the missing-file line, avatars, trash.
class PlaybackHistoryDelegate : public QStyledItemDelegate {
public:
    PlaybackHistoryDelegate(MacOSPlaybackHistoryPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
    // Row painted as selected, written by the page's setSelected(). It is a position in the shown
    // rows, not an id, and an empty value equals no row.
    std::optional<int> selected;

    // The trash square, 32 by 32 and centred vertically, shared by painting and hit testing so the
    // click area can't drift from the icon. For a row at 0,0 of 600 by 68, right() is 599, so the
    // square starts at x 555 and y 18.
    static QRect deleteRectIn(const QRect& row) { return QRect(row.right() - 12 - 32, row.top() + (row.height() - 32) / 2, 32, 32); }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast needs the view to sit directly on a PlaybackHistoryModel. A proxy model put in
        // between would hand over an index of another type and break this and paint().
        const auto* model = static_cast<const PlaybackHistoryModel*>(index.model());
        const PlaybackHistoryEntry* e = model->entry(index.row());
        return QSize(option.rect.width(), kHistoryRowHeight + (e && !e->fileExists ? kHistoryMissingLine : 0));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const PlaybackHistoryModel*>(index.model());
        const PlaybackHistoryEntry* e = model->entry(index.row());
        if (!e) return;
        const KvTokens& t = KvTokens::of(page_);
        const double scale = page_->textScale();
        // The view paints its rows with one painter, so pen, brush and render hints are restored
        // at the end; otherwise the avatars' pen and brush would leak into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool isSelected = selected == index.row();
        const bool hover = option.state.testFlag(QStyle::State_MouseOver);
        // Selection wins over hover. The fill is settled first because the inks below are derived
        // from it and so stay legible in all three states.
        const QColor fill = isSelected ? historyMix(t.accent, 0.5, t.surface) : (hover ? t.raised2 : t.raised);
        KvPaint::box(*p, row, 8, fill, isSelected ? t.accent : t.line);
        const QColor ink = t.readable(t.ink, fill), muted = t.readable(t.inkMuted, fill), red = t.readable(t.red, fill);
        // The icon box.
        const QRectF iconBox(row.left() + 12, row.top() + 12, 44, 44);
        KvPaint::box(*p, iconBox, 8, e->fileExists ? t.accent : t.red);
        paintKvIcon(*p, iconBox.adjusted(10, 10, -10, -10), e->fileExists ? DesktopIcons::playFilled() : DesktopIcons::error(), 24,
                    t.onFill(e->fileExists ? t.accent : t.red));
        const double x = iconBox.right() + 14;
        const auto text = [&](const QRectF& r, const QString& s, double size, int weight, const QColor& c) {
            KvText::draw(*p, r, KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .color = c}), s,
                         {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        };
        // The text stops before the trash, and 120 px earlier when avatars are drawn. Four circles
        // are 88 px wide and start at right - 144, while the text then ends at right - 180, which
        // leaves 36 px between them.
        const double textRight = row.right() - 60 - (e->players.size() > 1 ? 120 : 0);
        text(QRectF(x, row.top() + 12, textRight - x, 20), MacOSPlaybackHistoryPage::entryTitle(*e), 14, 700, ink);
        double lx = x;
        const double ly = row.top() + 36;
        paintKvIcon(*p, QRectF(lx, ly + 2, 14, 14), DesktopIcons::person(), 14, muted);
        lx += 18;
        const QString count = MacOSPlaybackHistoryPage::playerCountText(e->playerCount);
        const TextStyle small = KvTheme::sansStyle({.fontSize = 12, .color = muted});
        // Measured with the same text scale as the drawing, so the clock that follows moves along
        // when the count gets wider. The 14 px added afterwards is the gap between the two.
        const double cw = KvText::measure(small, count, KvText::kUnbounded, {.textScale = scale}).width();
        text(QRectF(lx, ly, cw + 2, 18), count, 12, 400, muted);
        lx += cw + 14;
        if (e->latestImport) {
            paintKvIcon(*p, QRectF(lx, ly + 2, 14, 14), DesktopIcons::clock(), 14, muted);
            lx += 18;
            // At least 10 px wide, since in a narrow row the count may already reach past
            // textRight and the difference would turn negative.
            text(QRectF(lx, ly, std::max(10.0, textRight - lx), 18), relativeTimeAgo(*e->latestImport), 12, 400, muted);
        }
        // Runs from 56 to 72 px below the row's top, which doesn't fit in 68 px; this is what the
        // extra height from sizeHint() is for.
        if (!e->fileExists) text(QRectF(x, ly + 20, textRight - x, 16), QStringLiteral("File no longer available"), 12, 600, red);
        // Avatars: three initials at most, 8 px overlap, then "+n".
        if (e->players.size() > 1) {
            const QStringList avatars = MacOSPlaybackHistoryPage::avatarTexts(*e);
            // The group is right-aligned: n circles of 28 px, less 8 px for each overlap. Two take
            // 48 px, four take 88, and the step of 20 below is the same 28 - 8.
            double ax = row.right() - 56 - (28 * avatars.size() - 8 * (avatars.size() - 1));
            const double ay = row.center().y() - 14;
            for (qsizetype i = 0; i < avatars.size(); ++i) {
                const bool more = avatars[i].startsWith(QLatin1Char('+'));
                const QColor circle = more ? t.raised2 : t.accent;
                // The outline has the row's own fill, so a later circle cuts a thin gap into the
                // one it overlaps and the two stay apart to the eye.
                p->setPen(QPen(fill, 2));
                p->setBrush(circle);
                p->drawEllipse(QRectF(ax, ay, 28, 28));
                KvText::draw(*p, QRectF(ax, ay, 28, 28),
                             KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700, .color = more ? t.readable(t.ink, circle) : t.onFill(circle)}),
                             avatars[i], {.alignment = Qt::AlignCenter, .textScale = scale});
                ax += 20;
            }
        }
        // The delete button.
        const QRect del = deleteRectIn(option.rect);
        paintKvIcon(*p, QRectF(del).adjusted(7, 7, -7, -7), DesktopIcons::delete_(), 18, red);
        // The ring needs both the current row and a list that has the keyboard focus, because
        // Enter, Space and Delete act on that row only then.
        if (option.state.testFlag(QStyle::State_HasFocus) && page_->list()->hasFocus()) KvPaint::focusRing(*p, row, 8, t.accent);
        p->restore();
    }

private:
    MacOSPlaybackHistoryPage* page_;
};

// ---- model ---------------------------------------------------------------------------------------

PlaybackHistoryModel::PlaybackHistoryModel(QObject* parent)
    : KvRowsModel<PlaybackHistoryEntry>([](const PlaybackHistoryEntry& e) { return e.sessionId; }, parent) {}

QVariant PlaybackHistoryModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which entry() returns null, so it ends in an empty value
    // here.
    const PlaybackHistoryEntry* e = entry(index.row());
    if (!e) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // The row is painted by hand, so this sentence is what a screen reader gets. It carries
        // the same facts as the painting, for example "Session 5e551011-000..., 4 players, a
        // moment ago", with the missing file last.
        QString text = MacOSPlaybackHistoryPage::entryTitle(*e) + QStringLiteral(", ") + MacOSPlaybackHistoryPage::playerCountText(e->playerCount);
        if (e->latestImport) text += QStringLiteral(", ") + relativeTimeAgo(*e->latestImport);
        if (!e->fileExists) text += QStringLiteral(", File no longer available");
        return text;
    }
    return {};
}

// Returns null outside the rows, which lets callers pass a row from a click or a key unchecked.
// The pointer leads into the model's rows, so don't keep it across setEntries() or a suspension.
const PlaybackHistoryEntry* PlaybackHistoryModel::entry(int row) const {
    return row >= 0 && row < size() ? &this->row(row) : nullptr;
}

// ---- rules ---------------------------------------------------------------------------------------

QString MacOSPlaybackHistoryPage::entryTitle(const QString& id) {
    // Exactly 12 characters still fit: "abcdefghijkl" is shown whole, and one more character
    // brings the cut and the dots.
    return QStringLiteral("Session ") + (id.size() > 12 ? id.left(12) + QStringLiteral("...") : id);
}

QString MacOSPlaybackHistoryPage::entryTitle(const PlaybackHistoryEntry& entry) {
    // A name that is present but empty counts as no name, so the title is never blank.
    return entry.sessionName && !entry.sessionName->isEmpty() ? *entry.sessionName : entryTitle(entry.sessionId);
}

QString MacOSPlaybackHistoryPage::playerCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" player") : QStringLiteral(" players"));
}

QStringList MacOSPlaybackHistoryPage::avatarTexts(const PlaybackHistoryEntry& entry) {
    QStringList out;
    // Takes the first three in stored order. Five players give three initials and "+2"; exactly
    // three give no "+" text.
    for (size_t i = 0; i < entry.players.size() && i < 3; ++i) out << PlaybackActionSheet::initialOf(entry.players[i].playerName);
    if (entry.players.size() > 3) out << QStringLiteral("+") + QString::number(entry.players.size() - 3);
    return out;
}

QString MacOSPlaybackHistoryPage::statusText(int total, int shown, bool selected) {
    // With a filter that hides nothing the short form is used, so 5 of 5 reads "5 sessions" and 2
    // of 5 reads "2 of 5 sessions". The singular depends on the total, and zero is plural.
    QString out = shown == total ? QString::number(total) + (total == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"))
                                 : QString::number(shown) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" sessions");
    if (selected) out += QStringLiteral(" • 1 selected");
    return out;
}

// The dots are added without a length check, unlike in entryTitle(), so a short id gets them too.
QString MacOSPlaybackHistoryPage::playbackName(const QString& id) { return QStringLiteral("Session ") + id.left(8) + QStringLiteral("..."); }

QString MacOSPlaybackHistoryPage::playbackName(const PlaybackHistoryEntry& entry) {
    return entry.sessionName && !entry.sessionName->isEmpty() ? *entry.sessionName : playbackName(entry.sessionId);
}

// ---- page ----------------------------------------------------------------------------------------

MacOSPlaybackHistoryPage::MacOSPlaybackHistoryPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPlaybackHistoryPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new HistoryBar(52, false);
    bar->setObjectName(QStringLiteral("playbackHistoryToolbar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(12, 0, 16, 1);
    h->setSpacing(12);
    auto* back = historyBarButton(DesktopIcons::back(), QStringLiteral("Back"), false, bar);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::sessions()); });
    back_ = back;
    h->addWidget(back);
    auto* title = new KvLabel(QStringLiteral("Playback History"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, bar);
    title->setReadableOn(KvColor::surface);
    h->addWidget(title);
    searchField_ = new KvSearchInput(QString(), QStringLiteral("Search sessions or players..."), 300.0, KvSearchVariant::compact, bar);
    searchField_->setObjectName(QStringLiteral("playbackHistorySearch"));
    connect(searchField_, &KvSearchInput::changed, this, [this](const QString& text) { filterEntries(text); });
    h->addWidget(searchField_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    auto* reload = historyBarButton(DesktopIcons::refresh(), QStringLiteral("Refresh"), true, bar);
    connect(reload, &KvButtonBase::tapped, this, [this] { refresh(); });
    refresh_ = reload;
    h->addWidget(reload);
    auto* clear = historyBarButton(DesktopIcons::delete_(), QStringLiteral("Clear All"), true, bar);
    connect(clear, &KvButtonBase::tapped, this, [this] { spawn(clearHistory(QPointer<MacOSPlaybackHistoryPage>(this)), "PlaybackHistory.clear"); });
    clearAll_ = clear;
    h->addWidget(clear);
    root->addWidget(bar);

    auto* body = new QWidget(this);
    // The order of the panes matters: spinner 0, list 1, empty pane 2. showBody() selects the list
    // by its index, the other two by pointer.
    stack_ = new QStackedLayout(body);
    spinnerPane_ = new QWidget;
    auto* sv = new QVBoxLayout(spinnerPane_);
    auto* spinner = new KvSpinner(KvLook::of(this).spinnerSize, 2.5);
    spinner->setColor(std::nullopt);
    sv->addStretch(1);
    sv->addWidget(spinner, 0, Qt::AlignHCenter);
    sv->addStretch(1);
    stack_->addWidget(spinnerPane_);

    model_ = new PlaybackHistoryModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("playbackHistoryList"));
    list_->setModel(model_);
    delegate_ = new PlaybackHistoryDelegate(this, list_);
    list_->setItemDelegate(delegate_);
    list_->setSpacing(4);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are 68 or 86 px high, so the view must ask for each one's size and can't reuse the
    // first.
    list_->setUniformItemSizes(false);
    // Qt's own selection is off; the page keeps a single selected row and the delegate draws it.
    // The view's current index still exists and serves the keyboard.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContentsMargins(8, 8, 8, 8);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    // Two filters are needed: mouse events of a scroll area arrive at its viewport, key presses at
    // the list itself. eventFilter() tells them apart by the watched object.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    auto* listPane = new QWidget;
    auto* lv = new QVBoxLayout(listPane);
    lv->setContentsMargins(8, 8, 8, 8);
    lv->addWidget(list_);
    stack_->addWidget(listPane);

    emptyPane_ = new QWidget;
    auto* ev = new QVBoxLayout(emptyPane_);
    ev->setSpacing(10);
    ev->addStretch(1);
    auto* icon = new HistoryIcon;
    emptyIcon_ = icon;
    ev->addWidget(icon, 0, Qt::AlignHCenter);
    emptyTitle_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink);
    emptyTitle_->setReadableOn(KvColor::background);
    ev->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyText_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    emptyText_->setReadableOn(KvColor::background);
    ev->addWidget(emptyText_, 0, Qt::AlignHCenter);
    auto* clearSearch = KvButton::primary(QStringLiteral("Clear Search"));
    clearSearch->setAccessibleName(QStringLiteral("Clear Search"));
    connect(clearSearch, &KvButtonBase::tapped, this, [this] {
        // The list is filtered here as well, so its reset doesn't depend on the field reporting
        // its own change.
        searchField_->setValue(QString());
        filterEntries(QString());
    });
    clearSearch_ = clearSearch;
    ev->addSpacing(6);
    ev->addWidget(clearSearch, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    stack_->addWidget(emptyPane_);
    root->addWidget(body, 1);

    auto* statusBar = new HistoryBar(28, true);
    statusBar->setObjectName(QStringLiteral("playbackHistoryStatus"));
    auto* sh = new QHBoxLayout(statusBar);
    sh->setContentsMargins(16, 1, 16, 0);
    status_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, statusBar);
    status_->setReadableOn(KvColor::surface);
    sh->addWidget(status_);
    sh->addStretch(1);
    root->addWidget(statusBar);

    QWidget::setTabOrder(back_, searchField_->editor());
    QWidget::setTabOrder(searchField_->editor(), refresh_);
    QWidget::setTabOrder(refresh_, clearAll_);
    QWidget::setTabOrder(clearAll_, list_);

    // Subscribed last, because apply() touches the model, delegate, list, panes and status label,
    // which must all exist by then. The current state is applied by hand to fill the page before
    // the load started below finishes.
    watch_ = container_.listen(playbackHistoryProvider, [this](const PlaybackHistoryState& s) { apply(s); });
    apply(container_.read(playbackHistoryProvider));
    refresh();
}

// The listener captures this page, so the subscription is closed before the members it uses go
// away.
MacOSPlaybackHistoryPage::~MacOSPlaybackHistoryPage() { watch_.close(); }

bool MacOSPlaybackHistoryPage::isLoading() const { return container_.read(playbackHistoryProvider).loading; }

// Only starts the load. The spinner and the new rows arrive through apply(), so a caller that
// needs the result has to wait until isLoading() is false.
void MacOSPlaybackHistoryPage::refresh() { spawn(container_.notifier(playbackHistoryProvider).load(), "PlaybackHistory.load"); }

void MacOSPlaybackHistoryPage::apply(const PlaybackHistoryState& s) {
    // While a load runs the old entries stay in all_ and in the model, hidden behind the spinner.
    // Rows and selection are replaced only when it ends.
    if (!s.loading) {
        all_ = s.entries;
        // The search text stays; the list shows every entry until the text changes again.
        model_->setEntries(all_);
        setSelected(std::nullopt);
    }
    showBody();
}

void MacOSPlaybackHistoryPage::filterEntries(const QString& text) {
    search_ = text;
    if (text.isEmpty()) model_->setEntries(all_);
    else {
        const QString needle = text.toLower();
        std::vector<PlaybackHistoryEntry> shown;
        // Searches all_ and not the rows now shown, so shortening the text brings entries back.
        // Both sides are lowercased: "ANN" finds "Anna Bell" and "Ann Archer". A flag collects the
        // hits, so an entry with several matching players is listed once.
        for (const PlaybackHistoryEntry& e : all_) {
            bool match = e.sessionId.toLower().contains(needle) || (e.sessionName && e.sessionName->toLower().contains(needle));
            for (const PlayerGPSFile& p : e.players)
                if (!match && p.playerName.toLower().contains(needle)) match = true;
            if (match) shown.push_back(e);
        }
        model_->setEntries(std::move(shown));
    }
    // The old position may now belong to another session. This comes after setEntries() because
    // the caption set inside counts the model's rows.
    setSelected(std::nullopt);
    showBody();
}

void MacOSPlaybackHistoryPage::setSelected(std::optional<int> row) {
    selected_ = row;
    delegate_->selected = row;
    // The delegate's field is no model data, so the view isn't told of the change and has to be
    // repainted explicitly. The whole viewport covers both the old and the new row.
    list_->viewport()->update();
    status_->setText(statusCaption());
}

QString MacOSPlaybackHistoryPage::statusCaption() const {
    return statusText(int(all_.size()), int(model_->entries().size()), selected_.has_value());
}

QString MacOSPlaybackHistoryPage::bodyKind() const {
    // Loading is tested first, since the model still holds the previous rows during a reload.
    // Without rows, the search text decides between an empty history and a search that found
    // nothing.
    if (isLoading()) return QStringLiteral("loading");
    if (!model_->entries().empty()) return QStringLiteral("list");
    return search_.isEmpty() ? QStringLiteral("empty") : QStringLiteral("noResults");
}

QStringList MacOSPlaybackHistoryPage::emptyTexts() const {
    QStringList out{emptyTitle_->text(), emptyText_->text()};
    // isHidden() reflects the button's own flag as set by showBody(). isVisible() would also be
    // false while the page or its pane isn't on screen.
    if (!clearSearch_->isHidden()) out << QStringLiteral("Clear Search");
    return out;
}

void MacOSPlaybackHistoryPage::showBody() {
    const QString kind = bodyKind();
    // Depends on the whole history, not on the shown rows, so a search without hits doesn't take
    // the button away.
    clearAll_->setVisible(!all_.empty());
    status_->setText(statusCaption());
    if (kind == QLatin1String("loading")) {
        stack_->setCurrentWidget(spinnerPane_);
        return;
    }
    if (kind == QLatin1String("list")) {
        stack_->setCurrentIndex(1);
        return;
    }
    const bool searching = kind == QLatin1String("noResults");
    // The member is a plain QWidget because HistoryIcon is local to this file. The constructor
    // puts a HistoryIcon there, which the cast relies on.
    static_cast<HistoryIcon*>(emptyIcon_)->setIcon(searching ? DesktopIcons::search() : DesktopIcons::clock());
    emptyTitle_->setText(searching ? QStringLiteral("No Results Found") : QStringLiteral("No Playback History"));
    emptyText_->setText(searching ? QStringLiteral("Try a different search term") : QStringLiteral("Import GPS data from a session to see it here"));
    clearSearch_->setVisible(searching);
    stack_->setCurrentWidget(emptyPane_);
}

void MacOSPlaybackHistoryPage::clickRow(int row) {
    const PlaybackHistoryEntry* e = model_->entry(row);
    if (!e) return;
    setSelected(row);
    // Makes the clicked row current too, so that Enter or Delete afterwards acts on it.
    list_->setCurrentIndex(model_->index(row));
    // The entry is copied into the coroutine, because a reload may replace the model's rows while
    // the player choice is open. A missing file leaves the row selected and opens nothing.
    if (e->fileExists) spawn(navigateToPlayback(QPointer<MacOSPlaybackHistoryPage>(this), *e), "PlaybackHistory.open");
}

void MacOSPlaybackHistoryPage::removeEntry(int row) {
    const PlaybackHistoryEntry* e = model_->entry(row);
    if (!e) return;
    // Takes effect without a question. The row stays until the provider publishes its new state,
    // which also clears the selection.
    spawn(container_.notifier(playbackHistoryProvider).remove(e->sessionId), "PlaybackHistory.remove");
}

// Static with a guarded pointer, so a page destroyed while the sheet is open is noticed instead of
// used. Both parameters are by value and live in the coroutine's frame.
QCoro::Task<void> MacOSPlaybackHistoryPage::navigateToPlayback(QPointer<MacOSPlaybackHistoryPage> self, PlaybackHistoryEntry entry) {
    if (!self) co_return;
    ExtraMap extra;
    extra[QStringLiteral("sessionId")] = entry.sessionId;
    extra[QStringLiteral("sessionName")] = playbackName(entry);
    // The players with a file of their own here; with fewer than two the session's file opens.
    std::vector<PlayerGPSFile> playable;
    for (const PlayerGPSFile& p : entry.players)
        if (!p.filePath.isEmpty()) playable.push_back(p);
    // A choice needs two files. With four players of whom one has a path, the entry's own file
    // opens, and the player's name is passed only if the entry knows whose file it is.
    if (playable.size() < 2) {
        extra[QStringLiteral("filePath")] = entry.filePath;
        if (entry.filePlayerName) extra[QStringLiteral("playerName")] = *entry.filePlayerName;
        self->navigation_.pushWith(paths::sessionPlayback(), std::move(extra));
        co_return;
    }
    std::vector<PlaybackSheetAction> actions;
    // Built in the order of playable, because the sheet answers with an index that is used on
    // playable below. Filtering or sorting one without the other would open the wrong player's
    // file.
    for (const PlayerGPSFile& p : playable)
        actions.push_back({p.playerName, {}, PlaybackActionSheet::initialOf(p.playerName), relativeTimeAgo(p.importedAt)});
    auto ask = PlaybackActionSheet::show(self.data(), QStringLiteral("Select Player"), std::move(actions));
    const std::optional<int> chosen = co_await std::move(ask);
    // Checked anew after the wait: the sheet may have been cancelled, or the page destroyed or
    // hidden meanwhile, and then nothing must be pushed.
    if (!chosen || !self || !self->isVisible()) co_return;
    const PlayerGPSFile& player = playable[size_t(*chosen)];
    extra[QStringLiteral("filePath")] = player.filePath;
    extra[QStringLiteral("playerName")] = player.playerName;
    self->navigation_.pushWith(paths::sessionPlayback(), std::move(extra));
}

QCoro::Task<void> MacOSPlaybackHistoryPage::clearHistory(QPointer<MacOSPlaybackHistoryPage> self) {
    if (!self) co_return;
    KvConfirmQuestion question{.title = QStringLiteral("Clear Playback History"),
                               .text = QStringLiteral("This will remove all stored GPS file references. The original files will not be deleted."),
                               .confirm = QStringLiteral("Clear"),
                               .objectName = QStringLiteral("confirmClearPlaybackHistory"),
                               .cancel = QStringLiteral("Cancel")};
    // Held as a shared pointer in the frame, so the desktop object lives at least until its
    // question is answered.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(self->container_);
    auto asked = desktop->confirm(self.data(), std::move(question));
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self) co_return;
    // The container is taken from the page while it is known to exist. From here on the page isn't
    // touched, so it may close while the clearing runs.
    ProviderContainer* c = &self->container_;
    auto clear = c->notifier(playbackHistoryProvider).clearAll();
    co_await std::move(clear);
}

QRect MacOSPlaybackHistoryPage::deleteRect(int row) const {
    return PlaybackHistoryDelegate::deleteRectIn(list_->visualRect(model_->index(row)));
}

bool MacOSPlaybackHistoryPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Other buttons pass on to the view unchanged, as does a release on the space between or
        // below the rows.
        if (me->button() != Qt::LeftButton) return false;
        const QModelIndex index = list_->indexAt(me->position().toPoint());
        if (!index.isValid()) return false;
        // The trash lies inside its row, so it is tested first; otherwise the click would also
        // select and open the entry about to be removed.
        if (deleteRect(index.row()).contains(me->position().toPoint())) removeEntry(index.row());
        else clickRow(index.row());
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Without a current item the index is invalid and its row is -1, which the checks below
        // exclude.
        const int row = list_->currentIndex().row();
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Space) && row >= 0) {
            clickRow(row);
            return true;
        }
        if (ke->key() == Qt::Key_Delete && row >= 0) {
            removeEntry(row);
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSPlaybackHistoryPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void MacOSPlaybackHistoryPage::keyPressEvent(QKeyEvent* e) { KvWidget::keyPressEvent(e); }

} // namespace kv
