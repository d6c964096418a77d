/*
 * Shows the default comparison values as a filterable list and lets an administrator add, edit and
 * delete them. The provider's state is the single source: each change of it runs apply(), which
 * rebuilds the filter drop-downs and hands the visible rows to the list model. Picks in the
 * filters go back to the notifier and return as new state. The delegate paints the rows and turns
 * clicks and keys into edit or delete requests; these start coroutines that wait for a dialog's
 * result, call the notifier and report a failure in a snackbar.
 */
#include "app/pages/admin/peer_benchmarks_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/sport_option_model.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/peer_benchmarks_provider.h"
#include "app/providers/players/desktop_add_player_provider.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString kBenchSubtitle =
    QStringLiteral("Default comparison values by sport, age group and position. Players see these until enough peer sessions exist.");

// Used both to measure and to draw a chip's text, so the box computed from the measured size fits
// what is painted in it.
TextStyle benchChipStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }

// Keeps the order of peerBenchmarkMetrics(), which is therefore the order of the metric drop-downs
// in the page and in the add dialog.
QStringList benchMetricKeys() {
    QStringList keys;
    for (const auto& [key, label] : peerBenchmarkMetrics()) keys << key;
    return keys;
}

// The value as shown when it is among the items, else the first item (none for no items).
std::optional<QString> benchShown(const QStringList& items, const QString& value) {
    // With items rugby and football, "football" stays as it is, while "tennis" turns into "rugby".
    // The caller's own value isn't changed, so code that saves the choice has to apply the same
    // rule.
    if (items.contains(value)) return value;
    if (items.isEmpty()) return std::nullopt;
    return items.first();
}

// Builds a drop-down over plain strings. The items are the stored values and itemLabel only
// affects how they read, so the changed callback receives the stored value. An empty itemLabel is
// passed where the items need no wording of their own.
KvDropdownField* benchDropdown(const QString& label, const QStringList& items, const std::optional<QString>& value,
                               std::function<QString(const QString&)> itemLabel, std::function<void(const QString&)> changed,
                               const char* objectName) {
    KvDropdownField* field = makeDropdownField<QString>(label, value, QList<QString>(items.begin(), items.end()), std::move(itemLabel),
                                                        std::move(changed));
    field->setObjectName(QString::fromLatin1(objectName));
    return field;
}

// The three value fields of both dialogs, and the line under them that says why they are refused.
struct BenchValueFields {
    // The struct only points at widgets that belong to the dialog's layout. It can be copied into
    // the dialog's handlers, and is valid as long as those widgets are.
    KvFormField* mean;
    KvFormField* p50;
    KvFormField* p90;
    KvLabel* problem;
    // Reads the three texts at the moment of the call, so each press of SAVE judges what is typed
    // then. A refusal comes back in the entry's problem, which the callers pass to refuse() before
    // they use any number.
    PeerBenchmarkEntry entry(const QString& metricKey) const {
        return readPeerBenchmarkEntry(metricKey, mean->text(), p50->text(), p90->text());
    }
    // Shows the refusal (none hides the line); true when there is one.
    bool refuse(const std::optional<QString>& why) const {
        // Called on each attempt, also with no problem, so that the line from an earlier attempt
        // disappears once the entry is accepted.
        problem->setText(why.value_or(QString()));
        problem->setVisible(why.has_value());
        return why.has_value();
    }
    // Enter in any of the fields presses the dialog's primary action.
    void submitOnEnter(KvDialog* dialog) const {
        // Emits the same signal as the button, so Enter runs through the same checks. The dialog
        // is the connection's context, which ends the connection with it.
        for (KvFormField* f : {mean, p50, p90})
            if (auto* edit = f->findChild<QLineEdit*>())
                QObject::connect(edit, &QLineEdit::returnPressed, dialog, [dialog] { emit dialog->primaryPressed(); });
    }
};

// Adds the fields in one row with the problem line below, and returns pointers to all four for the
// dialog's handlers. An unset initial value goes through peerBenchmarkFieldText() like a set one;
// the add dialog passes three unset values.
BenchValueFields benchValueFields(QVBoxLayout* into, const PeerBenchmarkValues& initial) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The stretch of 1 gives the three fields equal shares of the row.
    auto field = [&](const QString& label, std::optional<double> value, const char* name) {
        KvFormField::Options o;
        o.initialValue = peerBenchmarkFieldText(value);
        auto* f = new KvFormField(label, o);
        f->setObjectName(QString::fromLatin1(name));
        row->addWidget(f, 1);
        return f;
    };
    auto* problem = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 12, .height = 1.4}), KvColor::red);
    problem->setObjectName(QStringLiteral("benchValueProblem"));
    problem->setReadableOn(KvColor::surface);
    problem->hide();
    // A braced list evaluates its items from left to right, and each call of field() also appends
    // to the row. The order here is thus the order on screen, and it must match the order of the
    // struct's members.
    BenchValueFields f{field(QStringLiteral("Mean"), initial.mean, "benchMean"), field(QStringLiteral("P50"), initial.p50, "benchP50"),
                       field(QStringLiteral("P90"), initial.p90, "benchP90"), problem};
    into->addLayout(row);
    into->addWidget(problem);
    return f;
}

KvLabel* benchMuted(const QString& text) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::inkMuted);
    l->setReadableOn(KvColor::surface);
    return l;
}

// A rounded box with a red border.
class BenchErrorStrip final : public KvWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel centres a one-pixel border on the pixel grid, so it stays
        // sharp and inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, Qt::transparent, tokens().red);
    }
};

// The add dialog's choices; rebuilds its drop-downs after each one.
class BenchAddForm final : public QWidget {
public:
    // The dialog's builder fills these members directly and must set them all, the grid included,
    // before the first rebuild().
    QStringList sports;
    std::function<QStringList(const QString&)> categoriesFor;
    QStringList groups, positions;
    // The page's loaded rows. They serve to infer a position's group from existing defaults and,
    // in the dialog, to find a clash.
    std::vector<PeerBenchmarkRow> rows;
    // Empty for group and position stands for "none". The metric starts on a fixed key, as its
    // drop-down offers no empty choice.
    QString sport, category, group, position, metric = QStringLiteral("max_speed_ms");
    QGridLayout* grid = nullptr;

    // The empty entry in front is the global choice, shown as "Global (none)".
    QStringList groupOptions() const { return QStringList{QString()} + groups; }
    // Positions already found in the loaded rows come first, then those of the chosen sport that
    // are not yet listed. With loaded Prop and Wing, and Prop and Hooker for the sport, the list
    // is none, Prop, Wing, Hooker.
    QStringList positionOptions() const {
        QStringList out = QStringList{QString()} + positions;
        for (const QString& p : getPositionsForSport(sport))
            if (!out.contains(p)) out << p;
        return out;
    }
    // Replaces all five drop-downs, because one choice can change the items or the value of
    // another: the sport decides the positions, and a position can fill in the group. The choices
    // themselves live in the members, so they outlast the widgets.
    void rebuild() {
        // takeAt() hands over the layout item but not its widget, so both need removing. The
        // widget is hidden at once because deleteLater() leaves it alive until the event loop
        // runs, and it would show behind its successor until then.
        while (QLayoutItem* item = grid->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        BenchAddForm* self = this;
        // A rebuild is queued, not run directly, since the callback asking for it belongs to a
        // drop-down that the rebuild replaces. With the form as context, a queued call is dropped
        // if the form is destroyed first.
        auto later = [self] { QMetaObject::invokeMethod(self, [self] { self->rebuild(); }, Qt::QueuedConnection); };
        grid->addWidget(benchDropdown(QStringLiteral("Sport"), sports, benchShown(sports, sport),
                                      [](const QString& v) { return consoleWords(v).value_or(v); },
                                      [self, later](const QString& v) { self->sport = v; later(); }, "addSport"), 0, 0);
        // The current category is passed along so that the list can take it into account; the page
        // answers from its own category provider.
        const QStringList cats = categoriesFor(category);
        grid->addWidget(benchDropdown(QStringLiteral("Category"), cats, benchShown(cats, category), {},
                                      [self, later](const QString& v) { self->category = v; later(); }, "addCategory"), 0, 1);
        const QStringList g = groupOptions();
        // A group that isn't among the options shows as the empty entry, not as the first real
        // group.
        grid->addWidget(benchDropdown(QStringLiteral("Position group"), g, g.contains(group) ? group : QString(),
                                      [](const QString& v) { return v.isEmpty() ? QStringLiteral("Global (none)") : v; },
                                      [self, later](const QString& v) { self->group = v; later(); }, "addGroup"), 1, 0);
        const QStringList p = positionOptions();
        grid->addWidget(benchDropdown(QStringLiteral("Position"), p, p.contains(position) ? position : QString(),
                                      [](const QString& v) { return v.isEmpty() ? QStringLiteral("None") : v; },
                                      [self, later](const QString& v) {
                                          self->position = v;
                                          // A group is only suggested while none is chosen, so
                                          // picking a position never overrides the user's group.
                                          // The suggestion has to be one of the options too, or
                                          // the drop-down could not show it.
                                          if (!v.isEmpty() && self->group.isEmpty()) {
                                              const std::optional<QString> inferred = inferPeerBenchmarkGroup(self->rows, self->sport, v);
                                              if (inferred && self->groupOptions().contains(*inferred)) self->group = *inferred;
                                          }
                                          later();
                                      }, "addPosition"), 1, 1);
        // The metric's drop-down spans both columns of the third row.
        grid->addWidget(benchDropdown(QStringLiteral("Metric"), benchMetricKeys(), metric, &peerBenchmarkMetricLabel,
                                      [self, later](const QString& v) { self->metric = v; later(); }, "addMetric"), 2, 0, 1, 2);
    }
    // Turns the members into the dialog's answer. Empty group and position stay unset in the
    // result, so "none" is never passed on as an empty string.
    PeerBenchmarkAddResult result(const PeerBenchmarkValues& values) const {
        PeerBenchmarkAddResult r;
        // Applies the rule of the drop-down: if the page's sport isn't offered, the first one is
        // on screen, and that is what must be saved.
        r.sport = benchShown(sports, sport).value_or(sport);
        r.category = category;
        r.metricKey = metric;
        if (!group.isEmpty()) r.positionGroup = group;
        if (!position.isEmpty()) {
            r.position = position;
            // Second attempt at a group for a position saved without one. Unlike the suggestion in
            // the drop-down, this one isn't limited to the listed options, and it may still find
            // none.
            if (!r.positionGroup) r.positionGroup = inferPeerBenchmarkGroup(rows, r.sport, position);
        }
        r.mean = values.mean;
        r.p50 = values.p50;
        r.p90 = values.p90;
        return r;
    }
};

} // namespace

// Serves as the second line of a painted row and as part of its accessible text, so both say the
// same about scope, metric and values.
QString peerBenchmarkDetails(const PeerBenchmarkRow& row) {
    return QStringList{row.scopeLabel(), peerBenchmarkMetricLabel(row.metricKey), QStringLiteral("mean ") + peerBenchmarkValueText(row.mean),
                       QStringLiteral("p50 ") + peerBenchmarkValueText(row.p50), QStringLiteral("p90 ") + peerBenchmarkValueText(row.p90)}
        .join(QStringLiteral("  ·  "));
}

// A null pointer means the options are not available. Values are lowercased, so "Rugby" becomes
// "rugby", and empty ones are skipped.
QStringList peerBenchmarkSports(const std::vector<SportOptionModel>* options) {
    QStringList out;
    if (options)
        for (const SportOptionModel& o : *options)
            if (!o.value.isEmpty()) out << o.value.toLower();
    // Covers missing options as well as a list with nothing usable in it. The result is therefore
    // never empty, and benchShown() always finds a first sport to fall back on.
    if (out.isEmpty()) out = {QStringLiteral("rugby"), QStringLiteral("football"), QStringLiteral("soccer")};
    return out;
}

// The prefixes keep a group and a position of the same name apart. With group Backs and position
// Wing the list is all, global, group:Backs, pos:Wing.
QStringList peerBenchmarkGrains(const PeerBenchmarksState& state) {
    QStringList out{QStringLiteral("all"), QStringLiteral("global")};
    for (const QString& g : state.positionGroups()) out << QStringLiteral("group:") + g;
    for (const QString& p : state.positions()) out << QStringLiteral("pos:") + p;
    return out;
}

// ---- the list -------------------------------------------------------------------------------

PeerBenchmarkModel::PeerBenchmarkModel(QObject* parent)
    : KvRowsModel<PeerBenchmarkRow>([](const PeerBenchmarkRow& r) { return r.id; }, parent) {}

// The delegate paints from the row itself, so this only has to serve text lookups and assistive
// tools. The accessible text adds the source and year, which on screen appear as chips.
QVariant PeerBenchmarkModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PeerBenchmarkRow& r = row(index.row());
    if (role == Qt::DisplayRole) return peerBenchmarkMetricLabel(r.metricKey);
    if (role == Qt::AccessibleTextRole)
        return peerBenchmarkMetricLabel(r.metricKey) + QStringLiteral(", ") + peerBenchmarkDetails(r) + QStringLiteral(", ") +
               (r.source.isEmpty() ? QStringLiteral("—") : r.source) + QStringLiteral(", ") + r.yearLabel();
    return {};
}

// The index of a tone in this array is the number that paint() passes to its chip helper: 0
// default, 1 accent, 2 green. Reordering one side means changing the other.
PeerBenchmarkDelegate::PeerBenchmarkDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {
    const KvChipTone tones[3] = {KvChipTone::defaultTone, KvChipTone::accent, KvChipTone::green};
    for (int i = 0; i < 3; ++i) {
        // These chips are never shown. They are children of the view, which destroys them, and
        // exist so that paint() can ask them for the colours of each tone.
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

QSize PeerBenchmarkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const { return {option.rect.width(), kRowHeight}; }

// The one definition of the delete button's place, shared by painting, clicks and the tooltip. For
// a row from x 0 to 999 it covers x 963 to 990: 28 pixels wide with 8 more to the right edge.
QRect PeerBenchmarkDelegate::deleteRect(const QRect& item) { return QRect(item.right() - 8 - 28, item.center().y() - 14, 28, 28); }

// Lays a row out from the right: delete icon, year chip, source chip, and then the two text lines
// in whatever width is left.
void PeerBenchmarkDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const PeerBenchmarkModel*>(index.model());
    const PeerBenchmarkRow& r = model->row(index.row());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // The view can keep a current row without having the focus itself, so both are checked before
    // the row is marked.
    const bool focused = (option.state & QStyle::State_HasFocus) && view_->hasFocus();
    const bool hover = option.state & QStyle::State_MouseOver;
    // Chosen before any text is drawn, because the text and icon colours are adjusted to be
    // readable on this background.
    const QColor bg = focused || hover ? t.raised : t.surface;
    p->fillRect(rect, bg);
    // The line sits at the top of a row, so the first one goes without. The half pixel puts it in
    // the middle of a pixel row.
    if (index.row() > 0) KvPaint::hline(*p, rect.left(), rect.right() + 1, rect.top() + 0.5, t.line);
    // From here on this is the right edge still free; each thing painted moves it to the left.
    int right = rect.right() - 8;
    if (!r.isObserved()) {
        const QRect del = deleteRect(rect);
        paintKvIcon(*p, QRectF(del), DesktopIcons::close(), 16, t.readable(t.inkMuted, bg));
        right = del.left() - 8;
    } else {
        // Observed rows have no delete icon but leave the same room, so the chips line up across
        // rows. With a right edge of 999 both branches end at 955: 963 - 8 here above, and 991 -
        // 36 for this one.
        right -= 36;
    }
    // Paints one chip ending at the free edge and moves that edge past it with a gap of 6. The
    // order of the calls is thus the order from right to left.
    auto chip = [&](const QString& text, int tone) {
        const KvChip* c = toneChips_[tone];
        const QString label = text.toUpper();
        const QSizeF s = KvText::measure(benchChipStyle(), label);
        // Adds 8 pixels on the left and right of the text and 4 above and below. A text measured
        // at 40 by 10 gets a box of 56 by 18.
        const QRect box(right - int(s.width()) - 16, rect.center().y() - int(s.height() + 8) / 2, int(s.width()) + 16, int(s.height()) + 8);
        KvPaint::box(*p, box, 8, c->fillColor(), c->borderColor());
        KvText::draw(*p, box, benchChipStyle().copyWith({.color = c->textColor()}), label, {.alignment = Qt::AlignCenter});
        right = box.left() - 6;
    };
    chip(r.yearLabel(), 0);
    // The tone tells the origin apart: accent for admin, green for observed, default for anything
    // else, including the dash for an empty source.
    chip(r.source.isEmpty() ? QStringLiteral("—") : r.source,
         r.source == QLatin1String("admin") ? 1 : (r.source == QLatin1String("observed") ? 2 : 0));
    const int left = rect.left() + 16;
    // In a narrow list the chips can reach past the text's start; the width then stops at zero and
    // doesn't turn negative.
    const double width = std::max(0, right - 10 - left);
    KvText::draw(*p, QRectF(left, rect.top() + 10, width, 20),
                 KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}).copyWith({.color = t.readable(t.ink, bg)}),
                 peerBenchmarkMetricLabel(r.metricKey), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    KvText::draw(*p, QRectF(left, rect.top() + 32, width, 16),
                 KvTheme::sansStyle({.fontSize = 12}).copyWith({.color = t.readable(t.inkMuted, bg)}), peerBenchmarkDetails(r),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    p->restore();
}

// Translates input on a row into a signal with its row number and leaves the action to the page.
// Returning true marks the event as handled, which keeps the view from treating it further.
bool PeerBenchmarkDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* m = static_cast<const PeerBenchmarkModel*>(model);
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        // Observed rows can't be deleted, so a click on the spot where others have the icon counts
        // as a click on the row and opens the edit dialog.
        if (!m->row(index.row()).isObserved() && deleteRect(option.rect).contains(me->position().toPoint())) emit deleteRequested(index.row());
        else emit editRequested(index.row());
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            emit editRequested(index.row());
            return true;
        }
        // On an observed row the key falls through and is reported as not handled.
        if (key == Qt::Key_Delete && !m->row(index.row()).isObserved()) {
            emit deleteRequested(index.row());
            return true;
        }
    }
    return false;
}

// Shows the tooltip only where a click would delete; elsewhere on the row the base class decides.
bool PeerBenchmarkDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* m = static_cast<const PeerBenchmarkModel*>(index.model());
    if (!m->row(index.row()).isObserved() && deleteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- dialogs --------------------------------------------------------------------------------

KvDialog* makeAddBenchmarkDialog(QStringList sports, std::function<QStringList(const QString&)> categoriesFor, QString sport,
                                 QString category, QStringList groups, QStringList positions, std::vector<PeerBenchmarkRow> rows) {
    // The sport and category are copied before the form takes them over and the user changes them.
    // They record which selection the rows were loaded for, which the clash check on SAVE needs.
    const QString loadedSport = sport;
    const QString loadedCategory = category;
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* form = new BenchAddForm;
    form->setParent(content);
    form->sports = std::move(sports);
    form->categoriesFor = std::move(categoriesFor);
    form->sport = std::move(sport);
    form->category = std::move(category);
    form->groups = std::move(groups);
    form->positions = std::move(positions);
    form->rows = std::move(rows);
    form->grid = new QGridLayout(form);
    form->grid->setContentsMargins(0, 0, 0, 0);
    form->grid->setHorizontalSpacing(12);
    form->grid->setVerticalSpacing(12);
    // Runs only after all members and the grid are set, since it reads every one of them.
    form->rebuild();
    v->addWidget(form);
    const BenchValueFields fields = benchValueFields(v, {});
    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("SAVE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("ADD DEFAULT"), KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("addBenchmarkDialog"));
    // Saves in three steps: the numbers must be accepted, then the key must be free among the
    // loaded rows, and only then does the dialog close with the result. An early return leaves it
    // open with everything typed.
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog, form, fields, loadedSport, loadedCategory] {
        const PeerBenchmarkEntry entry = fields.entry(form->metric);
        if (fields.refuse(entry.problem)) return;
        const PeerBenchmarkAddResult result = form->result({entry.mean, entry.p50, entry.p90});
        // The loaded rows are those of the page's sport and category: a clash with one of them
        // keeps the dialog and what was typed.
        if (result.sport == loadedSport && result.category == loadedCategory)
            if (const auto clash = peerBenchmarkClash(form->rows, result.positionGroup, result.position, result.metricKey)) {
                fields.refuse(QStringLiteral("There is already a default for this: ") + peerBenchmarkRowInWords(*clash) +
                              QStringLiteral(". Edit that row instead."));
                return;
            }
        closeRouteOf(dialog, result);
    });
    fields.submitOnEnter(dialog);
    // Closes with an empty result, which addDefault() takes as a cancel.
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, {}); });
    return dialog;
}

// Only the three values can be changed here. Metric, scope and year are shown as text, because
// they identify the row.
KvDialog* makeEditBenchmarkDialog(const PeerBenchmarkRow& row) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    const std::optional<PeerBenchmarkScale> scale = peerBenchmarkScale(row.metricKey);
    // The unit is added in brackets only if the metric has a scale with a unit; otherwise the
    // label stands alone.
    const QString unit = scale && !scale->unit.isEmpty() ? QStringLiteral(" (") + scale->unit + QLatin1Char(')') : QString();
    KvLabel* about = benchMuted(peerBenchmarkMetricLabel(row.metricKey) + unit + QStringLiteral("  ·  ") + row.scopeLabel() +
                                QStringLiteral("  ·  ") + row.yearLabel());
    about->setObjectName(QStringLiteral("benchAbout"));
    v->addWidget(about);
    const BenchValueFields fields = benchValueFields(v, {row.mean, row.p50, row.p90});
    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("SAVE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("EDIT BENCHMARK"), KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("editBenchmarkDialog"));
    // Copied because the handler runs after this function has returned, when the caller's row may
    // be gone.
    const QString metricKey = row.metricKey;
    QObject::connect(dialog, &KvDialog::primaryPressed, dialog, [dialog, fields, metricKey] {
        const PeerBenchmarkEntry entry = fields.entry(metricKey);
        // Closes only when there is no problem; otherwise the refusal shows and the dialog stays.
        if (!fields.refuse(entry.problem)) closeRouteOf(dialog, PeerBenchmarkValues{entry.mean, entry.p50, entry.p90});
    });
    fields.submitOnEnter(dialog);
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, {}); });
    return dialog;
}

// Names the row's source in the question. The answer is a yes or no, which confirmDelete() waits
// for; no answer counts as no.
KvDialog* makeDeleteBenchmarkDialog(const PeerBenchmarkRow& row) {
    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("DELETE"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(QStringLiteral("DELETE BENCHMARK"),
                                KvDialog::body(benchMuted(QStringLiteral("Remove this ") + row.source +
                                                          QStringLiteral(" default? Observed peer aggregates cannot be deleted from here."))),
                                options);
    dialog->setObjectName(QStringLiteral("deleteBenchmarkDialog"));
    dialog->answerWithButtons();
    return dialog;
}

// ---- the page -------------------------------------------------------------------------------

PeerBenchmarksPage::PeerBenchmarksPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    // Lets the page itself hold the focus, so the keys for going back arrive in keyPressEvent()
    // even when no field or list has it.
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("PeerBenchmarksPage"), QStringLiteral("Peer benchmarks"));

    auto* host = new QWidget;
    // Holds two pages, the loading indicator and the panel; apply() switches between them.
    stack_ = new QStackedLayout(host);
    loading_ = new QWidget;
    auto* lv = new QVBoxLayout(loading_);
    lv->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    stack_->addWidget(loading_);

    PeerBenchmarksNotifier* n = &container_.notifier(peerBenchmarksProvider);

    errorStrip_ = new BenchErrorStrip;
    errorStrip_->setObjectName(QStringLiteral("benchErrorStrip"));
    auto* ev = new QVBoxLayout(errorStrip_);
    ev->setContentsMargins(14, 10, 14, 10);
    error_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::red);
    error_->setReadableOn(KvColor::background);
    error_->setObjectName(QStringLiteral("benchError"));
    ev->addWidget(error_);

    auto* filterBody = new QWidget;
    // Stays empty here. rebuildFilters() fills it, as the items depend on the state.
    filters_ = new QHBoxLayout(filterBody);
    filters_->setContentsMargins(0, 0, 0, 0);
    filters_->setSpacing(12);
    auto* filters = new KvSection(QStringLiteral("Filters"), filterBody);

    auto* actions = new QWidget;
    auto* ah = new QHBoxLayout(actions);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->setSpacing(8);
    refresh_ = KvButton::secondary(QStringLiteral("REFRESH"), {}, true);
    refresh_->setObjectName(QStringLiteral("benchRefresh"));
    add_ = KvButton::secondary(QStringLiteral("+ ADD"), {}, true);
    add_->setObjectName(QStringLiteral("benchAdd"));
    ah->addWidget(refresh_);
    ah->addWidget(add_);
    connect(refresh_, &KvButtonBase::tapped, this, [n] { spawn(n->refresh(), "PeerBenchmarksPage.refresh"); });
    connect(add_, &KvButtonBase::tapped, this, [this] { spawn(addDefault(), "PeerBenchmarksPage.add"); });

    auto* listBody = new QWidget;
    auto* lb = new QVBoxLayout(listBody);
    lb->setContentsMargins(0, 0, 0, 0);
    empty_ = new KvLabel(QStringLiteral("No rows match these filters."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    empty_->setReadableOn(KvColor::surface);
    empty_->setObjectName(QStringLiteral("benchEmpty"));
    lb->addWidget(empty_);
    list_ = adminListView(QStringLiteral("benchList"));
    // Every row has the same height, so the view can work out positions without asking for each
    // row's size.
    list_->setUniformItemSizes(true);
    // Without it the view would not get mouse moves between clicks.
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // apply() makes the list as tall as all of its rows, so it never needs to scroll by itself.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new PeerBenchmarkModel(list_);
    list_->setModel(model_);
    auto* delegate = new PeerBenchmarkDelegate(list_);
    list_->setItemDelegate(delegate);
    // The row number is turned into a row at once and copied into the coroutine. A reload while
    // the dialog is open may renumber the model, but the dialog keeps the row it was opened for.
    connect(delegate, &PeerBenchmarkDelegate::editRequested, this, [this](int row) { spawn(editRow(model_->row(row)), "PeerBenchmarksPage.edit"); });
    connect(delegate, &PeerBenchmarkDelegate::deleteRequested, this,
            [this](int row) { spawn(confirmDelete(model_->row(row)), "PeerBenchmarksPage.delete"); });
    lb->addWidget(list_);
    auto* rows = new KvSection(QStringLiteral("Benchmarks"), listBody, actions);

    panel_ = new KvPanel(QStringLiteral("Peer benchmarks"), kBenchSubtitle, {errorStrip_, filters, rows});
    stack_->addWidget(panel_);
    v->addWidget(host, 1);

    // The listeners come last because apply() touches nearly everything built above: the stack,
    // the error strip, the filters, the list and, for the tab order, both buttons. Sports and
    // categories have listeners of their own, since their arrival changes the drop-downs without
    // any change in the benchmarks.
    watch_ = container_.listen(peerBenchmarksProvider, [this](const PeerBenchmarksState&) { apply(); }, true);
    PeerBenchmarksNotifier* benchmarks = &container_.notifier(peerBenchmarksProvider);
    adminPageReloads(this, [benchmarks] { spawn(benchmarks->refresh(), "PeerBenchmarksPage.refresh"); });
    sportsWatch_ = container_.listen(sportOptionStateProvider, [this](const AsyncValue<std::vector<SportOptionModel>>&) { apply(); });
    categoriesWatch_ = container_.listen(playingCategoriesProvider, [this](const AsyncValue<std::vector<PlayingCategoryModel>>&) { apply(); });
    apply();
}

PeerBenchmarksPage::~PeerBenchmarksPage() = default;

bool PeerBenchmarksPage::showsLoading() const { return stack_->currentWidget() == loading_; }

// While the options are loading or failed, null is passed, which gives the built-in sports. The
// drop-down is therefore usable from the start.
QStringList PeerBenchmarksPage::sports() const {
    const AsyncValue<std::vector<SportOptionModel>> s = container_.read(sportOptionStateProvider);
    return peerBenchmarkSports(s.hasError() || s.isLoading() ? nullptr : s.valueOrNull());
}

QStringList PeerBenchmarksPage::categories(const QString& current) const {
    const AsyncValue<std::vector<PlayingCategoryModel>> s = container_.read(playingCategoriesProvider);
    // An empty list that outlives the call, used while the categories are loading or failed. The
    // current category still goes into the call.
    static const std::vector<PlayingCategoryModel> none;
    const std::vector<PlayingCategoryModel>* list = s.hasError() || s.isLoading() ? nullptr : s.valueOrNull();
    return playingCategoryDropdownItems(list ? *list : none, current);
}

// Builds all four drop-downs anew from the state, because their items depend on the loaded rows
// and on two other providers.
void PeerBenchmarksPage::rebuildFilters(const PeerBenchmarksState& s) {
    while (QLayoutItem* item = filters_->takeAt(0)) {
        // A pick in a drop-down can lead back here while its own handler is running, so the old
        // widget is hidden now and deleted later, not on the spot.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The callbacks hold the container and look the notifier up when a pick is made, so they don't
    // depend on the page's pointer.
    ProviderContainer* c = &container_;
    const QStringList sportItems = sports();
    sport_ = benchDropdown(QStringLiteral("Sport"), sportItems, benchShown(sportItems, s.sport),
                           [](const QString& v) { return consoleWords(v).value_or(v); },
                           [c](const QString& v) { spawn(c->notifier(peerBenchmarksProvider).setSport(v), "PeerBenchmarksPage.sport"); },
                           "benchSport");
    const QStringList categoryItems = categories(s.category);
    category_ = benchDropdown(QStringLiteral("Category"), categoryItems, benchShown(categoryItems, s.category), {},
                              [c](const QString& v) { spawn(c->notifier(peerBenchmarksProvider).setCategory(v), "PeerBenchmarksPage.category"); },
                              "benchCategory");
    const QStringList grains = peerBenchmarkGrains(s);
    // A grain that no longer occurs in the loaded rows, such as a position of the previous sport,
    // shows as "all".
    grain_ = benchDropdown(QStringLiteral("Grain"), grains, grains.contains(s.grain) ? s.grain : QStringLiteral("all"), &peerBenchmarkGrainLabel,
                           [c](const QString& v) { c->notifier(peerBenchmarksProvider).setGrain(v); }, "benchGrain");
    // The empty item stands for all metrics and is turned back into an unset key before it reaches
    // the notifier.
    const QStringList metrics = QStringList{QString()} + benchMetricKeys();
    metric_ = benchDropdown(QStringLiteral("Metric"), metrics, s.metricKey.value_or(QString()),
                            [](const QString& k) { return k.isEmpty() ? QStringLiteral("All") : peerBenchmarkMetricLabel(k); },
                            [c](const QString& v) {
                                c->notifier(peerBenchmarksProvider).setMetricKey(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
                            },
                            "benchMetric");
    for (KvDropdownField* f : {sport_, category_, grain_, metric_}) filters_->addWidget(f, 1);
    // New widgets join the end of the tab chain, so the whole order is set again after each
    // rebuild: the filters from left to right, then the two buttons, then the list.
    setTabOrder(sport_, category_);
    setTabOrder(category_, grain_);
    setTabOrder(grain_, metric_);
    setTabOrder(metric_, refresh_);
    setTabOrder(refresh_, add_);
    setTabOrder(add_, list_);
}

// Brings the whole page in line with the current state. It reads the state afresh, so it can be
// called from any of the three listeners.
void PeerBenchmarksPage::apply() {
    const PeerBenchmarksState s = container_.read(peerBenchmarksProvider);
    // The indicator appears only when there is nothing to show yet. During a reload the old rows
    // stay visible, which also keeps the filters in place.
    if (s.isLoading && s.rows.empty()) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    errorStrip_->setVisible(s.error.has_value());
    error_->setText(s.error.value_or(QString()));
    // Has to be read before the rebuild, which removes the drop-down that had the focus.
    // Afterwards the focus goes to the sport filter, whichever one had it before.
    const bool focused = focusWidget() && filters_->parentWidget()->isAncestorOf(focusWidget());
    rebuildFilters(s);
    if (focused && sport_) sport_->setFocus();
    std::vector<PeerBenchmarkRow> rows = s.visible();
    empty_->setVisible(rows.empty());
    list_->setVisible(!rows.empty());
    // Gives the list room for all visible rows, so 12 rows make it 12 row heights tall.
    list_->setFixedHeight(int(rows.size()) * PeerBenchmarkDelegate::kRowHeight);
    model_->setRows(std::move(rows));
    stack_->setCurrentWidget(panel_);
}

// Messages stay for four seconds; a widget without a window shows none.
void PeerBenchmarksPage::showSnack(const QString& text, SnackbarType type) {
    if (QWidget* w = window()) SnackbarMessenger::of(this)->show(new KvSnackBar(text, type, std::chrono::seconds(4), w));
}

void PeerBenchmarksPage::back() {
    if (KvNavigator* nav = desktopOf(container_)->navigator(this)) nav->pop();
}

void PeerBenchmarksPage::keyPressEvent(QKeyEvent* event) {
    // Escape and Alt+Left both leave the page. Returning without the base class keeps the event
    // accepted, so it doesn't travel on to the parent.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
        back();
        return;
    }
    KvWidget::keyPressEvent(event);
}

// Waits for the dialog, then for the insert. The page can be closed during either wait, so the
// guarded pointer is checked after each one before the page is touched again.
QCoro::Task<void> PeerBenchmarksPage::addDefault() {
    QPointer<PeerBenchmarksPage> self(this);
    PeerBenchmarksNotifier* n = &container_.notifier(peerBenchmarksProvider);
    const PeerBenchmarksState s = container_.read(peerBenchmarksProvider);
    PeerBenchmarksPage* page = this;
    // Hands over all loaded rows, not just the visible ones, so that a clash with a row hidden by
    // the grain or metric filter is found too.
    KvDialog* dialog = makeAddBenchmarkDialog(sports(), [page](const QString& current) { return page->categories(current); }, s.sport,
                                              s.category, s.positionGroups(), s.positions(), s.rows);
    const std::optional<PeerBenchmarkAddResult> result = co_await dialog->show<PeerBenchmarkAddResult>(this);
    // No result means the dialog was cancelled; nothing is sent then.
    if (!result || !self) co_return;
    PeerBenchmarkDefault row{result->sport, result->category, result->positionGroup, result->position, result->metricKey,
                             result->mean,  result->p50,      result->p90};
    std::exception_ptr failure;
    try {
        co_await n->insertDefault(std::move(row));
    } catch (...) {
        // The failure is kept and reported after the handler, once it is known whether the page
        // still exists.
        failure = std::current_exception();
    }
    if (failure && self) self->showSnack(QStringLiteral("Could not add: ") + friendlyGraphQLError(failure), SnackbarType::error);
}

// Takes the row by value, because the coroutine outlives the call that starts it and needs the id
// after the dialog has closed.
QCoro::Task<void> PeerBenchmarksPage::editRow(PeerBenchmarkRow row) {
    QPointer<PeerBenchmarksPage> self(this);
    PeerBenchmarksNotifier* n = &container_.notifier(peerBenchmarksProvider);
    KvDialog* dialog = makeEditBenchmarkDialog(row);
    const std::optional<PeerBenchmarkValues> values = co_await dialog->show<PeerBenchmarkValues>(this);
    if (!values || !self) co_return;
    std::exception_ptr failure;
    try {
        // Sends all three values, including those left as they were; the row's id alone says which
        // one to change.
        co_await n->updateValues(row.id, values->mean, values->p50, values->p90);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) self->showSnack(QStringLiteral("Could not save: ") + friendlyGraphQLError(failure), SnackbarType::error);
}

QCoro::Task<void> PeerBenchmarksPage::confirmDelete(PeerBenchmarkRow row) {
    QPointer<PeerBenchmarksPage> self(this);
    PeerBenchmarksNotifier* n = &container_.notifier(peerBenchmarksProvider);
    KvDialog* dialog = makeDeleteBenchmarkDialog(row);
    const std::optional<bool> yes = co_await dialog->show<bool>(this);
    // Goes on only after an explicit yes. A dialog closed without an answer is treated like
    // CANCEL.
    if (!yes.value_or(false) || !self) co_return;
    std::exception_ptr failure;
    try {
        co_await n->deleteRow(row);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success shows no message of its own; only a failure is reported, and only if the page is
    // still there.
    if (failure && self) self->showSnack(QStringLiteral("Could not delete: ") + friendlyGraphQLError(failure), SnackbarType::error);
}

} // namespace kv
