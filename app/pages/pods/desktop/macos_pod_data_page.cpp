/*
 * Two pages show the recordings of one pod. The desktop page has a searchable, sortable list, a
 * preview and a details column; the plain page has a single column of cards. Both read AsyncValue
 * states from the provider container and listen for changes, and a change runs rebuild(), which
 * works out the whole page again from current values. In the desktop page, search, sort and pick
 * only store a field and then call rebuild(), so the fields are the state and the widgets follow
 * from them. The podData helpers do the filtering, sorting, selection and width decisions without
 * touching a widget.
 */
#include "app/pages/pods/desktop/macos_pod_data_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/empty_state.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_search_input.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/pods/desktop/components/pod_look_parts.h"
#include "app/pages/pods/desktop/macos_pod_details_page.h"
#include "app/providers/display_preferences.h"
#include "app/providers/pods/pod_recordings_provider.h"
#include "app/providers/pods/pods_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace podData {

// Whole seconds are cut, not rounded, and hours are not split off: 125.9 s gives 125 and reads "2m
// 5s", while 3700 s reads "61m 40s". A missing duration gives an em dash, so it can't be mistaken
// for a real "0m 0s".
QString durationText(const std::optional<Duration>& duration) {
    if (!duration) return QStringLiteral("\u2014");
    const int64_t seconds = duration->inMicroseconds() / 1'000'000;
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

// A missing distance becomes an em dash, while a recorded 0 is still formatted as a distance in
// the chosen unit.
QString distanceText(DistanceUnit unit, const std::optional<double>& metres) {
    if (!metres) return QStringLiteral("\u2014");
    return formatDistanceWithUnit(unit, *metres);
}

// Filters first and then sorts the copies that are left, so the caller's vector keeps its order.
// The search ignores case and matches any part of the title or of the player name; a recording
// without a player is matched by its title alone. An empty search keeps them all.
std::vector<PodRecording> visible(const std::vector<PodRecording>& recordings, const QString& search, const QString& sortKey,
                                  bool ascending) {
    const QString needle = search.toLower();
    std::vector<PodRecording> out;
    for (const PodRecording& r : recordings)
        if (needle.isEmpty() || r.title().toLower().contains(needle) || r.playerName.value_or(QString()).toLower().contains(needle))
            out.push_back(r);
    // A key other than "name" or "distance" falls through to the start time, which is how "date"
    // is handled. A missing distance counts as 0, so such recordings come first when ascending.
    // Titles compare case-sensitively here, unlike in the search: "Zoe" sorts before "adam".
    const auto less = [&](const PodRecording& a, const PodRecording& b) {
        if (sortKey == QLatin1String("name")) return a.title() < b.title();
        if (sortKey == QLatin1String("distance")) return a.distanceM.value_or(0) < b.distanceM.value_or(0);
        return a.start.microsecondsSinceEpoch() < b.start.microsecondsSinceEpoch();
    };
    // Descending swaps the arguments instead of negating the result. A negated less would call two
    // equal recordings smaller than each other, which breaks the strict ordering std::stable_sort
    // requires. Because the sort is stable, ties keep their incoming order in both directions.
    std::stable_sort(out.begin(), out.end(), [&](const PodRecording& a, const PodRecording& b) { return ascending ? less(a, b) : less(b, a); });
    return out;
}

// The picked id is only a wish: if it is unset or no longer among the recordings, the first one is
// taken. The result is therefore empty only when there are no recordings at all, and callers can
// use that as the test for "nothing to show".
std::optional<PodRecording> selected(const std::vector<PodRecording>& recordings, const std::optional<QString>& pickedId) {
    if (recordings.empty()) return std::nullopt;
    if (pickedId)
        for (const PodRecording& r : recordings)
            if (r.id == *pickedId) return r;
    return recordings.front();
}

// Both limits are inclusive, so a window exactly as wide as the breakpoint already shows the
// panel.
bool showsList(const KvLook& look, int windowWidth) { return windowWidth >= look.breakpoints.narrow; }
bool showsDetails(const KvLook& look, int windowWidth) { return windowWidth >= look.breakpoints.wide; }

} // namespace podData

// Only the start time is certain to appear; player, duration and distance are left out when
// missing, with no dash in their place. Joining a list keeps the separators right for whatever
// parts remain.
QString podRecordingSubtitle(const PodRecording& r, DistanceUnit unit) {
    QStringList parts{formatDateTime(r.start, DateForm::shortForm)};
    if (r.playerName) parts << *r.playerName;
    if (r.duration) parts << QStringLiteral("%1 min").arg(roundedMinutes(*r.duration));
    if (r.distanceM) parts << formatDistanceWithUnit(unit, *r.distanceM);
    return parts.join(QStringLiteral(" \u00b7 "));
}

PodRecordingsModel::PodRecordingsModel(QObject* parent)
    : KvRowsModel<PodRecording>([](const PodRecording& r) { return r.id; }, parent) {}

// The selected id and the unit live beside the rows, not in them, yet the delegate paints from
// both. A change in either is therefore announced for the whole list, even when the recordings
// themselves are the same.
void PodRecordingsModel::setRecordings(std::vector<PodRecording> recordings, std::optional<QString> selectedId, DistanceUnit unit) {
    // Must be worked out before the two fields are overwritten, or the comparison would find no
    // difference.
    const bool marks = selected_ != selectedId || unit_ != unit;
    selected_ = std::move(selectedId);
    unit_ = unit;
    setRows(std::move(recordings));
    // The size check keeps an empty list from asking for index(-1). The signal comes after setRows
    // so that the range fits the new rows.
    if (marks && size() > 0) emit dataChanged(index(0), index(size() - 1));
}

// Offers just the title, for display and accessibility, and the id under Qt::UserRole, which the
// page's click handler reads. The delegate takes the other values straight from the model's
// recordings.
QVariant PodRecordingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const PodRecording& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return r.title();
    if (role == Qt::UserRole) return r.id;
    return {};
}

namespace {

// A size of 0 stands for the look's normal control text size, which lets callers change the weight
// alone.
TextStyle dataText(const KvLook& look, double size = 0, int weight = 400) {
    return KvTheme::sansStyle({.fontSize = size > 0 ? size : look.controlText, .fontWeight = double(weight)});
}

// One recording of the list: icon box, session name, start and player, distance.
class PodRecordingDelegate : public QStyledItemDelegate {
public:
    // The owner is both the QObject parent, which deletes the delegate, and the widget whose
    // tokens and look are used for painting.
    explicit PodRecordingDelegate(QWidget* owner) : QStyledItemDelegate(owner), owner_(owner) {}
    // The same size for each row, which the list relies on when it is told that its items are
    // uniform. The height of 54 also has to hold the two 20-pixel text lines placed in paint().
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(280, 54); }
    // The cast is unchecked, so the view must have a PodRecordingsModel set on it directly. With a
    // proxy model in between, index.model() would be the proxy and the cast would be invalid.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const PodRecordingsModel*>(index.model());
        const PodRecording& r = model->recordings()[size_t(index.row())];
        const bool selected = model->selectedId() == r.id;
        const KvTokens& t = KvTokens::of(owner_);
        const QRectF box = QRectF(option.rect).adjusted(6, 2, -6, -2);
        QColor bg = t.surface;
        // Selection wins over hover. The fill is kept in bg because the colour of the small text
        // is later chosen to be readable on it.
        if (selected) bg = t.raised;
        else if (option.state & QStyle::State_MouseOver) bg = t.raised;
        // The view paints its rows with one painter, so pen, brush, font and render hints are
        // restored at the end to keep them from leaking into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(selected ? QPen(t.accent, 1) : Qt::NoPen);
        p->setBrush(bg);
        p->drawRoundedRect(box, 6, 6);
        const QRectF icon(box.left() + 8, box.center().y() - 15, 30, 30);
        QColor iconFill = selected ? t.accent : t.raised2;
        if (selected) iconFill.setAlphaF(0.2);
        p->setPen(Qt::NoPen);
        p->setBrush(iconFill);
        p->drawRoundedRect(icon, 6, 6);
        paintKvIcon(*p, icon, DesktopIcons::document(), 16, selected ? t.accent : t.inkMuted);
        const QString distance = podData::distanceText(model->unit(), r.distanceM);
        const QFont small = dataText(KvLook::of(owner_), 11).font();
        // The distance column is measured first and the title gets what is left. For a row
        // rectangle from x 0 to 300 the box spans 6 to 294 and the icon 14 to 44; the title then
        // runs from 54 to 284 - dw and the distance from 286 - dw to 286. The two stay 2 pixels
        // apart whatever the distance text is, and changing one of these offsets means changing
        // the others.
        const double dw = QFontMetrics(small).horizontalAdvance(distance) + 6;
        const QRectF textBox(icon.right() + 10, box.top() + 6, box.right() - icon.right() - 20 - dw, 20);
        const QFont name = dataText(KvLook::of(owner_), 0, selected ? 600 : 400).font();
        p->setFont(name);
        p->setPen(t.ink);
        p->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(name).elidedText(r.title(), Qt::ElideRight, int(textBox.width())));
        QString line = formatDateTime(r.start, DateForm::shortForm);
        if (r.playerName) line += QStringLiteral(" \u00b7 ") + *r.playerName;
        p->setFont(small);
        p->setPen(t.readable(t.inkMuted, bg));
        const QRectF lineBox = textBox.translated(0, 20);
        p->drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(small).elidedText(line, Qt::ElideRight, int(lineBox.width())));
        p->drawText(QRectF(box.right() - dw - 8, box.top(), dw, box.height()), Qt::AlignRight | Qt::AlignVCenter, distance);
        p->restore();
    }

private:
    QWidget* owner_;
};

// The host must already have a layout. takeAt() hands over the item but not its widget, so both
// need deleting. The widget goes through deleteLater(), which lets a handler that is still running
// on it finish before it is destroyed. Widgets inside a nested layout would not be deleted here,
// so hosts hold a single content widget.
void clearLayoutOf(QWidget* host) {
    QLayout* l = host->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

// The centred error of the page: warning icon, title, the text and "Retry".
QWidget* dataErrorPanel(KvLabel** message, std::function<void()> retry) {
    // The panel starts without a parent and is owned by the stack once the caller adds it. The
    // label is handed back through the message pointer so that the text can be replaced later
    // without building the panel again.
    auto* w = new QWidget();
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(new PodIconView(DesktopIcons::warning(), 64, KvColor::amber, w), 0, Qt::AlignHCenter);
    v->addWidget(new KvLabel(QStringLiteral("Error Loading Data"), KvTheme::sansStyle({.fontSize = 17, .fontWeight = 600}), KvColor::ink, w), 0,
                 Qt::AlignHCenter);
    *message = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, w);
    (*message)->setObjectName(QStringLiteral("dataErrorText"));
    (*message)->setAlignment(Qt::AlignHCenter);
    (*message)->setMaximumWidth(520);
    (*message)->setReadableOn(KvColor::background);
    v->addWidget(*message, 0, Qt::AlignHCenter);
    auto* button = KvButton::primary(QStringLiteral("Retry"), DesktopIcons::refresh(), false, w);
    button->setObjectName(QStringLiteral("dataRetry"));
    // With the panel as context object, the connection ends together with the panel.
    QObject::connect(button, &KvButton::tapped, w, std::move(retry));
    v->addWidget(button, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return w;
}

} // namespace

// Builds the fixed frame once: toolbar, a stack of loading, error and columns, and the three
// columns themselves. Later rebuilds only switch stack pages, set texts and refill the preview and
// details hosts. That is why the search input keeps its focus and the list its scroll area while
// data changes.
MacOSPodDataPage::MacOSPodDataPage(ProviderContainer& container, QString id, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), podId_(podDetailsId(id)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSPodDataPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* toolbar = new PodTintBox(KvColor::surface, 1.0, 0, 0, this);
    toolbar->setFixedHeight(52);
    auto* th = new QHBoxLayout(toolbar);
    th->setContentsMargins(10, 0, 16, 0);
    th->setSpacing(12);
    auto* backContent = new QWidget();
    auto* bc = new QHBoxLayout(backContent);
    bc->setContentsMargins(0, 4, 0, 4);
    bc->setSpacing(4);
    bc->addWidget(new PodIconView(DesktopIcons::chevronLeft(), 16, KvColor::accent, backContent));
    auto* backLabel = new KvLabel(QStringLiteral("Pods"), dataText(KvLook::of(this), 0, 500), KvColor::accent, backContent);
    backLabel->setReadableOn(KvColor::surface);
    bc->addWidget(backLabel);
    // Back leads to the linked pods route, whatever page was open before this one.
    QWidget* back = podLookHoverItem(backContent, false, [this] {
        navigation_.go(podPaths::linkedPods());
    });
    back->setObjectName(QStringLiteral("pageBack"));
    th->addWidget(back);
    title_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, toolbar);
    title_->setObjectName(QStringLiteral("podDataTitle"));
    title_->setReadableOn(KvColor::surface);
    th->addWidget(title_, 1);
    v->addWidget(toolbar);
    v->addWidget(new KvDivider(this));

    stack_ = new QStackedWidget(this);
    v->addWidget(stack_, 1);
    loading_ = new QWidget(stack_);
    (new QVBoxLayout(loading_))->addWidget(new KvSpinner(32, 3, loading_), 0, Qt::AlignCenter);
    stack_->addWidget(loading_);
    // Also sets errorMessage_, which rebuild() writes to before it shows this page of the stack.
    error_ = dataErrorPanel(&errorMessage_, [this] { retry(); });
    stack_->addWidget(error_);

    columns_ = new QWidget(stack_);
    // The columns follow the window's width, so their minimum never holds the window wide.
    columns_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* ch = new QHBoxLayout(columns_);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(0);
    auto* listContent = new QWidget();
    auto* lv = new QVBoxLayout(listContent);
    lv->setContentsMargins(10, 12, 10, 8);
    lv->setSpacing(8);
    search_input_ = new KvSearchInput(QString(), QStringLiteral("Search sessions or players..."), std::nullopt, KvSearchVariant::compact, listContent);
    connect(search_input_, &KvSearchInput::changed, this, [this](const QString& t) { setSearchText(t); });
    lv->addWidget(search_input_);
    auto* countRow = new QHBoxLayout();
    count_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, listContent);
    count_->setObjectName(QStringLiteral("recordingsCount"));
    countRow->addWidget(count_);
    countRow->addStretch(1);
    sortButton_ = new PodMenuButton(DesktopIcons::sort(), QString(), listContent);
    sortButton_->setObjectName(QStringLiteral("recordingsSort"));
    sortButton_->setDirection(ascending_);
    // The arrow flips the direction and keeps the key, while the menu below changes the key and
    // keeps the direction. Both go through setSort() so that the list and the arrow stay in step.
    connect(sortButton_, &PodMenuButton::arrowTapped, this, [this] { setSort(sortKey_, !ascending_); });
    connect(sortButton_, &KvButtonBase::tapped, this, [this] {
        openPodChoiceMenu(sortButton_,
                          {{QStringLiteral("Date"), QStringLiteral("date")},
                           {QStringLiteral("Name"), QStringLiteral("name")},
                           {QStringLiteral("Distance"), QStringLiteral("distance")}},
                          sortKey_, [this](const QString& key) { setSort(key, ascending_); });
    });
    countRow->addWidget(sortButton_);
    lv->addLayout(countRow);
    listStack_ = new QStackedWidget(listContent);
    model_ = new PodRecordingsModel(this);
    list_ = new QListView(listStack_);
    list_->setObjectName(QStringLiteral("recordingsList"));
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the page is passed as the parent that
    // deletes it.
    list_->setItemDelegate(new PodRecordingDelegate(this));
    list_->setFrameShape(QFrame::NoFrame);
    // Qt's own selection is turned off because the marked row comes from the model's selectedId().
    // That way the mark can follow the fallback to the first recording, which no click has chosen.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Passes the id and not the row, since a row number would point at another recording after a
    // new sort or search.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { pick(i.data(Qt::UserRole).toString()); });
    listStack_->addWidget(list_);
    emptyList_ = new QWidget(listStack_);
    auto* ev = new QVBoxLayout(emptyList_);
    ev->addStretch(1);
    ev->addWidget(new PodIconView(DesktopIcons::document(), 48, KvColor::inkSubtle, emptyList_), 0, Qt::AlignHCenter);
    auto* none = new KvLabel(QStringLiteral("No recordings yet"), dataText(KvLook::of(this)), KvColor::inkMuted, emptyList_);
    none->setObjectName(QStringLiteral("noRecordings"));
    ev->addWidget(none, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    listStack_->addWidget(emptyList_);
    lv->addWidget(listStack_, 1);
    listPanel_ = podLookPanel(listContent, true, false);
    listPanel_->setObjectName(QStringLiteral("recordingsListPanel"));
    listPanel_->setFixedWidth(320);
    ch->addWidget(listPanel_);
    previewHost_ = new QWidget(columns_);
    previewHost_->setObjectName(QStringLiteral("recordingPreview"));
    // The host needs its layout from the start: clearLayoutOf() and fillPreview() use layout()
    // without a null check. The details host below follows the same rule.
    new QVBoxLayout(previewHost_);
    previewHost_->layout()->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(previewHost_, 1);
    detailsHost_ = new QWidget();
    new QVBoxLayout(detailsHost_);
    detailsHost_->layout()->setContentsMargins(0, 0, 0, 0);
    detailsPanel_ = podLookPanel(detailsHost_, false, true);
    detailsPanel_->setObjectName(QStringLiteral("recordingDetailsPanel"));
    detailsPanel_->setFixedWidth(KvLook::of(this).sidePanelSize);
    ch->addWidget(detailsPanel_);
    stack_->addWidget(columns_);

    // Listening starts only after the widgets exist, because rebuild() uses the title, the stack,
    // the list and both hosts without checking them. The direct call at the end fills the page
    // from the values already in the container.
    const auto again = [this](const auto&) { rebuild(); };
    podsWatch_ = container_.listen(podProvider, again);
    recordingsWatch_ = container_.listen(podRecordingsProvider(podId_), again);
    unitWatch_ = container_.listen(distanceUnitProvider, again);
    rebuild();
}

MacOSPodDataPage::~MacOSPodDataPage() = default;

QString MacOSPodDataPage::titleText() const { return title_->text(); }
QString MacOSPodDataPage::errorText() const { return errorMessage_->text(); }
QString MacOSPodDataPage::countText() const { return count_->text(); }
// Asks for the hidden flag and not isVisible(), which would be false for a shown panel as long as
// its window, or the stack page around it, is not on screen.
bool MacOSPodDataPage::showsListPanel() const { return !listPanel_->isHidden(); }
bool MacOSPodDataPage::showsDetailsPanel() const { return !detailsPanel_->isHidden(); }

// Narrows the list only. The preview keeps its recording, since the selection is looked up among
// all loaded recordings.
void MacOSPodDataPage::setSearchText(const QString& text) {
    search_ = text;
    search_input_->setValue(text);
    rebuild();
}
void MacOSPodDataPage::setSort(const QString& key, bool ascending) {
    sortKey_ = key;
    ascending_ = ascending;
    rebuild();
}
// Stores the id without checking it; rebuild() resolves it against the loaded recordings. The pick
// thus survives a reload for as long as its recording is still there.
void MacOSPodDataPage::pick(const QString& recordingId) {
    picked_ = recordingId;
    rebuild();
}
// Depends on the state that rebuild() recorded last: after a failed pod list the pods are loaded
// again, otherwise the recordings of this pod.
void MacOSPodDataPage::retry() {
    if (content_ == Content::podsError) spawn(container_.notifier(podProvider).reloadData(), "MacOSPodDataPage.retry");
    else reloadPodRecordings(container_, podId_);
}
// The route takes the id of the session, which is a separate field from the recording's own id.
// Without a selection nothing happens.
void MacOSPodDataPage::openSession() {
    if (selected_) navigation_.push(paths::sessionDetails(selected_->sessionId));
}

// Goes through the states in a fixed order: pods loading, pods failed, recordings loading,
// recordings failed, data. The first that applies sets content_, picks the stack page and returns,
// so content_ always names what is on screen and retry() can rely on it.
void MacOSPodDataPage::rebuild() {
    unit_ = container_.read(distanceUnitProvider);
    const AsyncValue<std::vector<PodModel>> pods = container_.read(podProvider);
    // The spinner appears only while there is no pod list yet. A refresh that still carries the
    // earlier value leaves the page in place. Recordings are treated differently further down,
    // where loading always brings the spinner.
    if (pods.isLoading() && !pods.hasValue()) {
        content_ = Content::loadingPods;
        title_->setText(QString());
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (pods.hasError()) {
        content_ = Content::podsError;
        title_->setText(QString());
        errorMessage_->setText(friendlyMessage(pods.error()));
        stack_->setCurrentWidget(error_);
        return;
    }
    // Two fallbacks are told apart: "Unknown Pod" when the id is not in the list, and "Unknown"
    // when the pod is there but has no name.
    QString name = QStringLiteral("Unknown Pod");
    if (const auto* list = pods.valueOrNull()) {
        const auto found = std::find_if(list->begin(), list->end(), [this](const PodModel& p) { return p.id == podId_; });
        if (found != list->end()) name = found->name.value_or(QStringLiteral("Unknown"));
    }
    // Set before the recordings are examined, so the pod's name already stands in the toolbar
    // while they load or when they fail. The two pod states above clear the title instead.
    title_->setText(QStringLiteral("Pod Data - ") + name);
    const AsyncValue<std::vector<PodRecording>> recordings = container_.read(podRecordingsProvider(podId_));
    if (recordings.isLoading()) {
        content_ = Content::loadingRecordings;
        stack_->setCurrentWidget(loading_);
        return;
    }
    if (recordings.hasError()) {
        content_ = Content::recordingsError;
        errorMessage_->setText(friendlyMessage(recordings.error()));
        stack_->setCurrentWidget(error_);
        return;
    }
    content_ = Content::recordings;
    loaded_ = recordings.valueOrNull() ? *recordings.valueOrNull() : std::vector<PodRecording>{};
    visible_ = podData::visible(loaded_, search_, sortKey_, ascending_);
    // Chosen from loaded_ and not from visible_, so a search that hides the picked recording does
    // not change the preview. Without a pick it is the first in provider order, not in list order:
    // for loaded A, B shown sorted as B, A, the selection is A.
    selected_ = podData::selected(loaded_, picked_);
    count_->setText(countOf(qint64(visible_.size()), QStringLiteral("recording")));
    sortButton_->setDirection(ascending_);
    // Given a copy of visible_. The selected id may belong to a recording the search has filtered
    // out, in which case no row is marked.
    model_->setRecordings(visible_, selected_ ? std::optional<QString>(selected_->id) : std::nullopt, unit_);
    listStack_->setCurrentWidget(visible_.empty() ? emptyList_ : list_);
    fillPreview();
    fillDetails();
    layoutColumns();
    stack_->setCurrentWidget(columns_);
}

// Measures the window and not the page, because the breakpoints are meant for the window width.
// Called on resize and also at the end of a rebuild, so the columns are right before they are
// shown.
void MacOSPodDataPage::layoutColumns() {
    const int width = window()->width();
    listPanel_->setVisible(podData::showsList(KvLook::of(this), width));
    detailsPanel_->setVisible(podData::showsDetails(KvLook::of(this), width));
}

// Throws the old preview away and builds a new one from selected_ and unit_, so both must be up to
// date before the call. Either path ends by pointing preview_ at the new content, which the
// lookups in statValue() and previewTitle() start from.
void MacOSPodDataPage::fillPreview() {
    clearLayoutOf(previewHost_);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(16);
    if (!selected_) {
        v->addStretch(1);
        v->addWidget(new PodIconView(DesktopIcons::document(), 64, KvColor::inkSubtle, content), 0, Qt::AlignHCenter);
        v->addWidget(new KvLabel(QStringLiteral("Select a recording"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, content),
                     0, Qt::AlignHCenter);
        v->addWidget(new KvLabel(QStringLiteral("Choose a recording from the list"), dataText(KvLook::of(this)), KvColor::inkMuted, content), 0,
                     Qt::AlignHCenter);
        v->addStretch(1);
        previewHost_->layout()->addWidget(content);
        preview_ = content;
        return;
    }
    const PodRecording& r = *selected_;
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* iconBox = new PodTintBox(KvColor::accent, 0.1, 0, 8, content);
    iconBox->setFixedSize(44, 44);
    (new QHBoxLayout(iconBox))->addWidget(new PodIconView(DesktopIcons::document(), 24, KvColor::accent, iconBox), 0, Qt::AlignCenter);
    header->addWidget(iconBox);
    auto* titles = new QVBoxLayout();
    auto* name = new KvLabel(r.title(), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, content);
    name->setObjectName(QStringLiteral("previewTitle"));
    titles->addWidget(name);
    titles->addWidget(new KvLabel(formatDate(r.start, DateForm::longForm) + QStringLiteral(" \u2022 ") + formatTime(r.start), dataText(KvLook::of(this), 12), KvColor::inkMuted, content));
    header->addLayout(titles, 1);
    v->addLayout(header);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    // The label doubles as a lookup key: the value is named "stat:" plus the label, and
    // statValue() searches for exactly that. Rewording a label therefore changes what callers have
    // to ask for.
    const auto card = [&](const QString& label, const KvIcon& icon, const QString& value) {
        auto* box = new PodTintBox(KvColor::raised, 1.0, 0, 10, content);
        auto* bv = new QVBoxLayout(box);
        bv->setContentsMargins(14, 12, 14, 12);
        auto* top = new QHBoxLayout();
        top->addWidget(new PodIconView(icon, 16, KvColor::inkMuted, box));
        auto* l = new KvLabel(label, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, box);
        l->setReadableOn(KvColor::raised);
        top->addWidget(l, 1);
        bv->addLayout(top);
        auto* val = new KvLabel(value, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink, box);
        val->setObjectName(QStringLiteral("stat:") + label);
        val->setReadableOn(KvColor::raised);
        bv->addWidget(val);
        cards->addWidget(box, 1);
    };
    card(QStringLiteral("Duration"), DesktopIcons::clock(), podData::durationText(r.duration));
    card(QStringLiteral("Distance"), DesktopIcons::chart(), podData::distanceText(unit_, r.distanceM));
    card(QStringLiteral("Player"), DesktopIcons::document(), r.playerName.value_or(QStringLiteral("\u2014")));
    v->addLayout(cards);
    v->addStretch(1);
    previewHost_->layout()->addWidget(new KvScrollArea(content, Qt::Vertical));
    // Points at the new content rather than the host, because the old content may still be a child
    // of the host until its delayed deletion runs. A search from the host could find the outdated
    // labels.
    preview_ = content;
}

// Works like fillPreview(), with its own host and with details_ as the root for detailValue().
void MacOSPodDataPage::fillDetails() {
    clearLayoutOf(detailsHost_);
    auto* content = new QWidget();
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(8);
    if (!selected_) {
        v->addStretch(1);
        v->addWidget(new KvLabel(QStringLiteral("No recording selected"), dataText(KvLook::of(this)), KvColor::inkMuted, content), 0, Qt::AlignHCenter);
        v->addStretch(1);
        detailsHost_->layout()->addWidget(content);
        details_ = content;
        return;
    }
    const PodRecording& r = *selected_;
    v->addWidget(podLookSectionHeader(QStringLiteral("Actions")));
    auto* open = KvButton::primary(QStringLiteral("Open Session"), DesktopIcons::document(), false, content);
    open->setObjectName(QStringLiteral("openSession"));
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The handler reads selected_ when tapped instead of capturing the recording. The button is
    // built again with each new selection, so both show the same one.
    connect(open, &KvButton::tapped, this, [this] { openSession(); });
    v->addWidget(open);
    v->addWidget(new KvDivider(content));
    v->addWidget(podLookSectionHeader(QStringLiteral("Recording")));
    // Values are named "detail:" plus the label, a prefix of their own, so "Duration" here and on
    // the preview card can't be confused.
    const auto row = [&](const QString& label, const QString& value) {
        auto* h = new QHBoxLayout();
        h->addWidget(new KvLabel(label, dataText(KvLook::of(this), 12), KvColor::inkMuted, content));
        h->addStretch(1);
        auto* val = new KvLabel(value, dataText(KvLook::of(this), 12, 500), KvColor::ink, content);
        val->setObjectName(QStringLiteral("detail:") + label);
        h->addWidget(val);
        v->addLayout(h);
    };
    const DateTime local = r.start.toLocal();
    row(QStringLiteral("Date"), formatDate(local, DateForm::shortForm));
    row(QStringLiteral("Time"), formatTime(local));
    row(QStringLiteral("Duration"), podData::durationText(r.duration));
    row(QStringLiteral("Player"), r.playerName.value_or(QStringLiteral("\u2014")));
    row(QStringLiteral("Distance"), podData::distanceText(unit_, r.distanceM));
    v->addStretch(1);
    detailsHost_->layout()->addWidget(content);
    details_ = content;
}

// Gives an empty string both before the first preview is built and for an unknown label. A value
// that is missing from the recording reads as an em dash instead.
QString MacOSPodDataPage::statValue(const QString& label) const {
    auto* l = preview_ ? preview_->findChild<KvLabel*>(QStringLiteral("stat:") + label) : nullptr;
    return l ? l->text() : QString();
}
QString MacOSPodDataPage::detailValue(const QString& label) const {
    auto* l = details_ ? details_->findChild<KvLabel*>(QStringLiteral("detail:") + label) : nullptr;
    return l ? l->text() : QString();
}
QString MacOSPodDataPage::previewTitle() const {
    auto* l = preview_ ? preview_->findChild<KvLabel*>(QStringLiteral("previewTitle")) : nullptr;
    return l ? l->text() : QString();
}

// The base class handles the event first; after that the side columns are shown or hidden for the
// new width.
void MacOSPodDataPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutColumns();
}

void MacOSPodDataPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// ---- the plain page -------------------------------------------------------------------------

PodDataPage::PodDataPage(ProviderContainer& container, std::optional<QString> id, KvNavigator& navigation, QWidget* parent)
    : PodPlainPage(container, std::move(id), navigation, QStringLiteral("PodDataPage"), QStringLiteral("Pod Data"), parent) {
    // Without an id there is nothing to listen to, and rebuild() shows "Pod not found." once and
    // for good.
    if (id_) {
        watch_ = container_.listen(podRecordingsProvider(*id_), [this](const auto&) { rebuild(); });
        unitWatch_ = container_.listen(distanceUnitProvider, [this](const auto&) { rebuild(); });
    }
    rebuild();
}

PodDataPage::~PodDataPage() = default;

void PodDataPage::retry() {
    if (id_) reloadPodRecordings(container_, *id_);
}

// The range check matters because cards hold only a row number, while recordings_ is emptied and
// refilled by each rebuild.
void PodDataPage::openRecording(int row) {
    if (row >= 0 && row < int(recordings_.size())) navigation_.push(paths::sessionDetails(recordings_[size_t(row)].sessionId));
}

// Unlike the desktop page, this one empties its body and builds it anew each time. recordings_ is
// cleared at the start, so in the missing, loading, failed and empty states no row number is valid
// for openRecording().
void PodDataPage::rebuild() {
    QLayout* l = clearBody();
    recordings_.clear();
    // Shared by the missing, failed and empty states. It records in shown_ the same texts it
    // displays, with the title first if there is one.
    const auto empty = [&](const std::optional<QString>& title, const QString& message, EmptyStateTone tone, QWidget* action) {
        shown_ = title ? QStringList{*title, message} : QStringList{message};
        l->addWidget(new EmptyState(message, EmptyState::Options{.title = title, .action = action, .tone = tone}, body_));
    };
    if (!id_) {
        empty(std::nullopt, QStringLiteral("Pod not found."), EmptyStateTone::neutral, nullptr);
        return;
    }
    const AsyncValue<std::vector<PodRecording>> state = container_.read(podRecordingsProvider(*id_));
    if (state.isLoading()) {
        l->addWidget(new KvSpinner(32, 3, body_));
        l->setAlignment(Qt::AlignCenter);
        return;
    }
    if (state.hasError()) {
        auto* retry = KvButton::textButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("dataRetry"));
        // The local button hides the method of the same name, hence this->retry().
        connect(retry, &KvButton::tapped, this, [this] { this->retry(); });
        empty(QStringLiteral("Could not load pod data"), friendlyMessage(state.error()), EmptyStateTone::warning, retry);
        return;
    }
    // The value is dereferenced without a check, which relies on the loading and error states
    // having returned above. New early states must stay before this line.
    recordings_ = *state.valueOrNull();
    if (recordings_.empty()) {
        empty(QStringLiteral("No recordings yet"), QStringLiteral("Sessions this pod records appear here once synced."), EmptyStateTone::neutral,
              nullptr);
        return;
    }
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    auto* list = new QWidget();
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(16, 16, 16, 16);
    lv->setSpacing(8);
    for (size_t i = 0; i < recordings_.size(); ++i) {
        const PodRecording& r = recordings_[i];
        auto* card = new QWidget();
        auto* ch = new QHBoxLayout(card);
        ch->setContentsMargins(12, 10, 12, 10);
        ch->setSpacing(12);
        ch->addWidget(new PodIconView(DesktopIcons::chart(), 20, KvColor::accent, card));
        auto* texts = new QVBoxLayout();
        texts->addWidget(new KvLabel(r.title(), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, card));
        const QString subtitle = podRecordingSubtitle(r, unit);
        texts->addWidget(new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, card));
        ch->addLayout(texts, 1);
        ch->addWidget(new PodIconView(DesktopIcons::chevronRight(), 16, KvColor::inkMuted, card));
        // The recording cards keep the Windows row in both looks.
        auto* item = new WindowsHoverItem(card, false, 8);
        // Captures the index by value, as the loop variable is gone by the time of the tap.
        // openRecording() looks the recording up again and checks the range.
        connect(item, &WindowsHoverItem::tapped, this, [this, i] { openRecording(int(i)); });
        item->setObjectName(QStringLiteral("recordingCard"));
        lv->addWidget(item);
        // Adds title and subtitle as a pair for each card, in card order, so card i stands at
        // entries 2i and 2i + 1 if shown_ was empty before the loop.
        shown_ << r.title() << subtitle;
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading over the
    // page.
    lv->addStretch(1);
    l->addWidget(new KvScrollArea(list, Qt::Vertical, body_));
}

} // namespace kv
