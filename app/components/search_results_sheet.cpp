/*
 * Runs the search sheet as a small state machine around view_. Text from typing, a recent search
 * or the clear button goes through setQuery(), which picks the view and restarts or stops the
 * debounce timer. When the timer fires, run() awaits the search function and stores either results
 * or an error text. rebuild() then recreates the scrolled content from view_ and that stored data,
 * so both must be set before it is called. A generation number and the current query decide
 * whether a late answer still counts.
 */
#include "app/components/search_results_sheet.h"
#include "app/config/route_paths.h"

#include "app/components/kv_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_tappable_row.h"
#include "app/components/recent_searches.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/models/user_model.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDate>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// One result or recent search: leading mark, title and subtitle, trailing widget; Enter or a
// click runs its action.
class SearchSheetRow : public KvTappableRow {
public:
    // The leading and trailing widgets may arrive without a parent; the row adopts them here.
    // Either can be null, and an empty subtitle leaves out the second line.
    SearchSheetRow(QWidget* leading, const QString& title, const QString& subtitle, QWidget* trailing, std::function<void()> onTap, QWidget* parent)
        : KvTappableRow({.radius = 6}, parent) {
        // An empty action is never connected, since calling it on a tap would throw.
        if (onTap) connect(this, &KvButtonBase::tapped, this, std::move(onTap));
        setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(16);
        if (leading) {
            leading->setParent(this);
            // The mark and both labels let mouse events through, so a click on them reaches the
            // row itself.
            leading->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(leading);
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        const KvTextTheme& text = KvTheme::of(this).textTheme;
        auto* t = new KvLabel(title, text.bodyLarge, KvColor::ink, this);
        t->setEllipsis(true);
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(t);
        if (!subtitle.isEmpty()) {
            auto* s = new KvLabel(subtitle, text.bodySmall, KvColor::inkMuted, this);
            s->setEllipsis(true);
            s->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(s);
        }
        row->addLayout(column, 1);
        // The trailing widget keeps its mouse events, because it can be a button of its own, such
        // as the one that removes a recent search.
        if (trailing) {
            trailing->setParent(this);
            row->addWidget(trailing);
        }
    }
};

// The player's initial in a circle of the primary colour.
class SearchSheetInitial : public KvWidget {
public:
    SearchSheetInitial(const QString& letter, QWidget* parent) : KvWidget(parent), letter_(letter) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = tokens().accent;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        KvText::draw(p, QRectF(rect()), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700, .color = tokens().onFill(fill)}), letter_,
                     {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    QString letter_;
};

// A centred icon, heading and line of the empty, error and first views.
QWidget* searchSheetNotice(QWidget* parent, char32_t icon, const QColor& iconColor, const QString& heading, const QString& line) {
    auto* w = new QWidget(parent);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* i = new KvIconView(KvIcon::material(icon), 48, KvColor::inkSubtle, w);
    Q_UNUSED(iconColor);
    column->addWidget(i, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* h = new KvLabel(heading, AppTypography::heading3(parent), KvColor::ink, w);
    column->addWidget(h, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* m = KvLabel::wrapping(line, AppTypography::body(parent), KvColor::inkMuted, w);
    // The wrapping label takes the column's full width, so its text must be centred inside it; the
    // icon and heading are centred as widgets.
    m->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m);
    return w;
}

} // namespace

SearchResultsSheet::SearchResultsSheet(SearchFunction search, RecentSearches* recent, QWidget* parent)
    : KvWidget(parent), search_(std::move(search)), recent_(recent), debounce_(new QTimer(this)) {
    setAccessibleName(QStringLiteral("Search"));
    // Restarting a single-shot timer on every change means one search after the typing pauses, not
    // one for each letter.
    debounce_->setSingleShot(true);
    debounce_->setInterval(kDebounceMs);
    connect(debounce_, &QTimer::timeout, this, [this] {
        if (query_.trimmed().isEmpty()) return;
        // Raising the generation as the search starts makes the answers of earlier searches out of
        // date at once.
        spawn(run(query_, ++generation_), "SearchResultsSheet search");
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    // With the top margin of 12, this places the field at y 32: the handle that paintBody() draws
    // takes y 12 to 16, followed by a 16-pixel gap.
    column->addSpacing(4 + 16); // the handle bar is painted
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->setSpacing(4);
    field_ = new KvSearchInput(QString(), QStringLiteral("Search players, sessions, teams..."), std::nullopt, KvSearchVariant::comfortable, this);
    fieldRow->addWidget(field_, 1);
    auto* clearButton = new KvIconButton(KvIcon::material(MaterialIcons::clear), QStringLiteral("Clear search"), 20, KvColor::inkMuted, this);
    connect(clearButton, &KvIconButton::tapped, this, &SearchResultsSheet::clear);
    clearButton->hide();
    clearButton_ = clearButton;
    fieldRow->addWidget(clearButton);
    column->addLayout(fieldRow);
    column->addSpacing(16);
    connect(field_, &KvSearchInput::changed, this, &SearchResultsSheet::setQuery);
    connect(field_->editor(), &QLineEdit::returnPressed, this, &SearchResultsSheet::submit);
    content_ = new QWidget;
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 24);
    column_->setSpacing(0);
    auto* scroll = new KvScrollArea(content_, Qt::Vertical, this);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    // The list of recent searches may be null. A change to it matters only while it is on screen;
    // in another view, a rebuild would recreate the rows for nothing.
    if (recent_) connect(recent_, &RecentSearches::changed, this, [this] {
            if (view_ == View::recent) rebuild();
        });
    // Comes last because it fills column_ and content_, which have to exist by now.
    rebuild();
}

SearchResultsSheet::SearchFunction SearchResultsSheet::overLoaded(std::vector<PlayerModel> players, std::vector<SessionModel> sessions,
                                                                  std::vector<TeamModel> teams) {
    return [players = std::move(players), sessions = std::move(sessions), teams = std::move(teams)](QString query) -> QCoro::Task<SearchResults> {
        // The search is done right away, and its result is passed to the inner coroutine as a
        // parameter, which the coroutine's frame keeps. Were this outer lambda itself a coroutine,
        // it would reach the lists through the lambda object, which may be gone when it resumes.
        SearchResults r = searchAmong(query, players, sessions, teams);
        return [](SearchResults value) -> QCoro::Task<SearchResults> { co_return value; }(std::move(r));
    };
}

void SearchResultsSheet::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Focus is set on the next turn of the event loop, after the show event has been handled. The
    // editor is the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, field_->editor(), [edit = field_->editor()] { edit->setFocus(Qt::OtherFocusReason); });
}

void SearchResultsSheet::setQuery(const QString& text) {
    query_ = text;
    // Typed text is already in the field; only text from elsewhere, such as a tapped recent
    // search, is written to it. The check also keeps the field and this method from setting each
    // other off again.
    if (field_->text() != text) field_->setValue(text);
    clearButton_->setVisible(!text.isEmpty());
    // Whitespace alone counts as no query: two spaces bring back the recent searches, though the
    // clear button shows because the field is not empty.
    if (text.trimmed().isEmpty()) {
        ++generation_; // an answer still on its way is dropped
        debounce_->stop();
        view_ = View::recent;
    } else {
        // The loading view appears at once, before the timer fires, so results for the previous
        // text do not stay on screen during the wait.
        view_ = View::loading;
        debounce_->start();
    }
    rebuild();
}

// Enter restarts the debounce as typing does, so the search still waits for the timer. This is
// also where a query is added to the recent searches. setQuery() goes first, so the view is
// already loading when the list changes and no extra rebuild follows.
void SearchResultsSheet::submit() {
    setQuery(field_->text());
    if (!query_.trimmed().isEmpty() && recent_) recent_->addSearch(query_);
}

// Calls setQuery() directly, so the reset does not depend on the field reporting its own change.
void SearchResultsSheet::clear() {
    field_->setValue(QString());
    setQuery(QString());
}

QCoro::Task<void> SearchResultsSheet::run(QString query, quint64 generation) {
    // The sheet can be closed and deleted while the search is awaited. This pointer turns null in
    // that case and has to be tested before a member is touched.
    QPointer<SearchResultsSheet> self(this);
    std::optional<SearchResults> found;
    std::exception_ptr failure;
    try {
        // A local copy lives in the coroutine's frame, so the function survives the await even if
        // the sheet does not.
        SearchFunction fn = search_;
        found = co_await fn(query);
    } catch (...) {
        // The failure is kept for later, so a late error passes the same test as a late answer and
        // cannot replace a newer view.
        failure = std::current_exception();
    }
    // Only the answer for the text in the field counts.
    if (!self || generation != generation_ || query != query_) co_return;
    if (failure) {
        error_ = friendlyMessage(failure);
        results_.reset();
        view_ = View::error;
    } else {
        // Stored before the rebuild, because the results view reads results_ without checking it.
        results_ = found;
        view_ = found->isEmpty() ? View::empty : View::results;
    }
    rebuild();
}

// A missing user, a missing name and an empty name all lead to the same fallback, so the title is
// never empty.
QString SearchResultsSheet::playerTitle(const PlayerModel& p) {
    const QString name = p.user && p.user->name ? *p.user->name : QString();
    return name.isEmpty() ? QStringLiteral("Unknown Player") : name;
}

// Empty parts are left out before joining, so a lone value gets no bullet. With neither present
// the result is empty and the row shows just its title.
QString SearchResultsSheet::playerSubtitle(const PlayerModel& p) {
    QStringList parts;
    for (const auto& v : {p.position, p.preferred_sport}) {
        if (v && !v->isEmpty()) parts << *v;
    }
    return parts.join(QStringLiteral(" \u2022 "));
}

QString SearchResultsSheet::sessionTitle(const SessionModel& s) { return s.name && !s.name->isEmpty() ? *s.name : QStringLiteral("Unnamed Session"); }

// Both halves are always there, with a placeholder for a missing one: no date and the sport
// "Rugby" gives "No date • Rugby".
QString SearchResultsSheet::sessionSubtitle(const SessionModel& s) {
    const QString date = s.date ? formatDate(*s.date, DateForm::shortForm) : QStringLiteral("No date");
    return date + QStringLiteral(" \u2022 ") + (s.sport && !s.sport->isEmpty() ? *s.sport : QStringLiteral("Unknown sport"));
}

QString SearchResultsSheet::teamTitle(const TeamModel& t) { return t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("Unnamed Team"); }

QString SearchResultsSheet::teamSubtitle(const TeamModel& t) {
    QString s = t.sport && !t.sport->isEmpty() ? *t.sport : QStringLiteral("Unknown sport");
    // A missing count is treated as zero, and zero adds nothing. This test also makes the
    // dereference after it valid. A sport of "Rugby" with 18 players reads "Rugby • 18 players".
    if (t.playerCount.value_or(0) > 0) s += QStringLiteral(" \u2022 ") + QString::number(*t.playerCount) + QStringLiteral(" players");
    return s;
}

// The sheet is closed before the location is announced, so the listener opens the new page after
// the close has been requested. The last signal is still sent from this object, so closing must
// not delete it on the spot.
void SearchResultsSheet::open(const QString& location) {
    emit closeRequested();
    closeRouteOf(this);
    emit openRequested(location);
}

void SearchResultsSheet::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild can start from a tap on one of these very rows, so the widget is hidden
            // now and deleted later; deleting it here would destroy the sender while its signal is
            // still being handled.
            w->hide();
            w->deleteLater();
        }
        // takeAt() passes the layout item to the caller. Deleting the item does not delete its
        // widget, which is dealt with above.
        delete item;
    }
    const TextStyle& body = AppTypography::body(this);
    auto header = [&](const QString& text, QMargins margins) {
        auto* l = new KvLabel(text, body, KvColor::ink, content_);
        l->setContentsMargins(margins);
        l->setObjectName(QStringLiteral("searchHeader"));
        column_->addWidget(l);
    };
    // The button sits in a holder with a stretch after it, so it stays at the left in its own
    // width instead of filling the column.
    auto seeAll = [&](const QString& label, const QString& location) {
        auto* b = new KvButton(label, KvButtonVariant::ghost, KvIcon{}, content_);
        connect(b, &KvButton::tapped, this, [this, location] { open(location); });
        auto* holder = new QWidget(content_);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(16, 0, 16, 0);
        h->addWidget(b);
        h->addStretch(1);
        column_->addWidget(holder);
    };
    switch (view_) {
    case View::recent: {
        // Having no list of recent searches is treated like an empty one: both show the opening
        // hint.
        const QStringList items = recent_ ? recent_->items() : QStringList();
        if (items.isEmpty()) {
            column_->addWidget(searchSheetNotice(content_, MaterialIcons::search, argb(0xFFBDBDBD), QStringLiteral("Search for anything"),
                                                 QStringLiteral("Find players, sessions, and teams")));
            break;
        }
        auto* head = new QWidget(content_);
        auto* h = new QHBoxLayout(head);
        h->setContentsMargins(16, 0, 16, 0);
        h->addWidget(new KvLabel(QStringLiteral("Recent Searches"), body, KvColor::ink, head), 1);
        auto* clearAll = new KvButton(QStringLiteral("Clear All"), KvButtonVariant::ghost, KvIcon{}, head);
        connect(clearAll, &KvButton::tapped, this, [this] {
            if (recent_) recent_->clearAll();
        });
        h->addWidget(clearAll);
        column_->addWidget(head);
        for (const QString& text : items) {
            auto* remove = new KvIconButton(KvIcon::material(MaterialIcons::clear), QStringLiteral("Remove ") + text, 20);
            // The row is not taken away here; the list's changed signal, connected in the
            // constructor, brings the rebuild.
            connect(remove, &KvIconButton::tapped, this, [this, text] {
                if (recent_) recent_->removeSearch(text);
            });
            // Tapping a recent search puts its text in the field through setQuery(), so it is
            // searched just as if it had been typed.
            column_->addWidget(new SearchSheetRow(new KvIconView(KvIcon::material(MaterialIcons::history), 22, KvColor::inkMuted), text, QString(),
                                                  remove, [this, text] { setQuery(text); }, content_));
        }
        break;
    }
    case View::loading: {
        auto* holder = new QWidget(content_);
        auto* h = new QVBoxLayout(holder);
        h->setContentsMargins(40, 40, 40, 40);
        h->addWidget(new AdaptiveLoadingIndicator({}, {}, holder), 0, Qt::AlignHCenter);
        column_->addWidget(holder);
        break;
    }
    case View::error:
        column_->addWidget(searchSheetNotice(content_, MaterialIcons::error, argb(0xFFD32F2F), QStringLiteral("Search error"), error_));
        break;
    case View::empty:
        column_->addWidget(searchSheetNotice(content_, MaterialIcons::searchOff, argb(0xFFBDBDBD), QStringLiteral("No results found"),
                                             QStringLiteral("Try a different search term")));
        break;
    case View::results: {
        // Valid because run() fills results_ before it chooses this view.
        const SearchResults& r = *results_;
        if (!r.players.empty()) {
            header(QStringLiteral("Players (%1)").arg(r.players.size()), QMargins(16, 8, 16, 8));
            for (const auto& p : r.players) {
                const QString title = playerTitle(p);
                // The row's action keeps its own copy of the id, since r refers to results_, which
                // the next search replaces.
                const QString id = p.id.value_or(QString());
                column_->addWidget(new SearchSheetRow(new SearchSheetInitial(title.isEmpty() ? QStringLiteral("P") : title.left(1).toUpper(), nullptr), title,
                                                      playerSubtitle(p), new KvIconView(KvIcon::material(MaterialIcons::chevronRight), 20, KvColor::inkMuted),
                                                      [this, id] { open(paths::playerPerformance(id)); }, content_));
            }
            // "See all" opens the full list of that kind.
            if (r.players.size() >= 10) seeAll(QStringLiteral("See all player results"), paths::players());
        }
        // A kind with no matches gets neither a header nor rows.
        if (!r.sessions.empty()) {
            header(QStringLiteral("Sessions (%1)").arg(r.sessions.size()), QMargins(16, 16, 16, 8));
            for (const auto& s : r.sessions) {
                const QString id = s.id.value_or(QString());
                // Case is ignored, so "Match" and "MATCH" both get the ball icon. Other
                // activities, and a missing one, get the fitness icon.
                const bool match = s.activity && s.activity->toLower() == QLatin1String("match");
                column_->addWidget(new SearchSheetRow(new KvIconView(KvIcon::material(match ? MaterialIcons::sportsSoccer : MaterialIcons::fitnessCenter), 24,
                                                                     KvColor::accent),
                                                      sessionTitle(s), sessionSubtitle(s), new KvIconView(KvIcon::material(MaterialIcons::chevronRight), 20, KvColor::inkMuted),
                                                      [this, id] { open(paths::sessionDetails(id)); }, content_));
            }
            // Appears from ten sessions upward; nine show no button.
            if (r.sessions.size() >= 10) seeAll(QStringLiteral("See all session results"), paths::sessions());
        }
        if (!r.teams.empty()) {
            header(QStringLiteral("Teams (%1)").arg(r.teams.size()), QMargins(16, 16, 16, 8));
            for (const auto& t : r.teams) {
                const QString id = t.id.value_or(QString());
                column_->addWidget(new SearchSheetRow(new KvIconView(KvIcon::material(MaterialIcons::groups), 24, KvColor::accent), teamTitle(t), teamSubtitle(t),
                                                      new KvIconView(KvIcon::material(MaterialIcons::chevronRight), 20, KvColor::inkMuted),
                                                      [this, id] { open(paths::teamDetails(id)); }, content_));
            }
        }
        break;
    }
    }
    // Takes up the spare height so that short content stays at the top.
    column_->addStretch(1);
}

// Reads the rows from the layout, so they come in screen order and leave out old ones still
// waiting to be deleted. SearchSheetRow has no Q_OBJECT macro, so dynamic_cast is needed to
// recognise it.
QList<QWidget*> SearchResultsSheet::rows() const {
    QList<QWidget*> out;
    for (int i = 0; i < column_->count(); ++i) {
        if (auto* row = dynamic_cast<SearchSheetRow*>(column_->itemAt(i)->widget())) out << row;
    }
    return out;
}

QStringList SearchResultsSheet::shownTexts() const {
    QStringList out;
    for (int i = 0; i < column_->count(); ++i) {
        QWidget* w = column_->itemAt(i)->widget();
        // The closing stretch is a layout item without a widget.
        if (!w) continue;
        // findChildren() looks only at descendants, so an item that is itself a label, such as a
        // section header, has to be added separately.
        if (auto* l = qobject_cast<KvLabel*>(w)) out << l->text();
        for (auto* l : w->findChildren<KvLabel*>()) out << l->text();
        for (auto* b : w->findChildren<KvButton*>()) out << b->shownLabel();
        if (auto* b = qobject_cast<KvButton*>(w)) out << b->shownLabel();
    }
    return out;
}

void SearchResultsSheet::keyPressEvent(QKeyEvent* e) {
    const QList<QWidget*> list = rows();
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && !list.isEmpty()) {
        // When the focus is not on a row, such as in the search field, the index is -1: Down then
        // goes to row 0, and Up is held at row 0 too. In a list of five, Down on index 4 stays
        // there.
        int at = list.indexOf(focusWidget());
        at = e->key() == Qt::Key_Down ? std::min(int(list.size()) - 1, at + 1) : std::max(0, at - 1);
        list[at]->setFocus(Qt::TabFocusReason);
        return;
    }
    // Sends the same close signal and closes the same route as open(), but announces no location.
    if (e->key() == Qt::Key_Escape) {
        emit closeRequested();
        closeRouteOf(this);
        return;
    }
    KvWidget::keyPressEvent(e);
}

// Paints the sheet's background and, over it, the handle bar, 40 pixels wide and centred: at a
// width of 400 it spans x 180 to 220. Its y of 12 and height of 4 are reserved by the
// constructor's layout, so the two must change together.
void SearchResultsSheet::paintBody(QPainter& p, const KvTokens& t) {
    QPainterPath path = KvPaint::roundedPath(QRectF(rect()), 20, 0);
    p.fillPath(path, t.background);
    p.fillPath([&] {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(width() / 2.0 - 20, 12, 40, 4), 2, 2);
        return bar;
    }(), t.lineStrong);
}

} // namespace kv
