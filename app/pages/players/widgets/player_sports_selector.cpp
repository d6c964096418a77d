/*
 * Holds the rules for choosing a player's sports and the widget that applies them. The rules are
 * plain functions that build a new selection from the given one. The selector listens to the sport
 * options, makes one SportRow per option and marks each row from the current selection. Row
 * clicks, star clicks and keys end in toggle or makePrimary, which hand the next selection to
 * onChanged without storing it. The rows therefore change only when the host answers with
 * setSelectedSports.
 */
#include "app/pages/players/widgets/player_sports_selector.h"

#include "app/components/kv_label.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace kv {

namespace {

constexpr char32_t kStarFilled = 0xe838, kStarOutlined = 0xe83a, kSportsGeneric = 0xea30, kAmericanFootball = 0xea29,
                   kGolf = 0xea2a;
constexpr int kRowHeight = 44;

PlayerSportModel withPrimary(const PlayerSportModel& s, bool primary) { return s.copyWith({.is_primary = primary}); }

} // namespace

std::optional<SportSelection> normalizePrimary(const SportSelection& selection) {
    if (selection.empty()) return std::nullopt;
    const auto primaries = std::count_if(selection.begin(), selection.end(), [](const PlayerSportModel& s) { return s.is_primary; });
    if (primaries == 1) return std::nullopt;
    SportSelection out = selection;
    // Without a primary the first entry becomes it: "rugby, soccer" turns into rugby primary,
    // soccer not.
    if (primaries == 0) {
        out.front() = withPrimary(out.front(), true);
        return out;
    }
    // With several primaries the first one flagged keeps the flag: of rugby, soccer (primary) and
    // hockey (primary), only hockey is changed.
    bool seen = false;
    for (PlayerSportModel& s : out) {
        if (!s.is_primary) continue;
        if (seen) s = withPrimary(s, false);
        seen = true;
    }
    return out;
}

SportSelection applySportToggle(const SportSelection& selection, const SportOptionModel& option,
                                const std::optional<QString>& playerId) {
    const auto found = std::find_if(selection.begin(), selection.end(),
                                    [&](const PlayerSportModel& s) { return s.sport_value == option.value; });
    if (found == selection.end()) {
        SportSelection out = selection;
        // A new entry carries just the value, the flag and the player. A sport that is removed and
        // ticked again therefore comes back without its stored id.
        PlayerSportModel added;
        added.sport_value = option.value;
        // Only a first sport becomes primary by being added. Adding to a selection that has no
        // primary leaves it without one, as this branch does not normalise.
        added.is_primary = selection.empty();
        added.player_id = playerId;
        out.push_back(std::move(added));
        return out;
    }
    SportSelection rest;
    // An entry was found, so the selection has at least one and size() - 1 cannot wrap around.
    rest.reserve(selection.size() - 1);
    for (auto it = selection.begin(); it != selection.end(); ++it)
        if (it != found) rest.push_back(*it);
    // Removing the primary leaves none, so the first remaining sport takes over: rugby (primary),
    // soccer, hockey without rugby gives soccer as primary. No result means the rest already obeys
    // the rule.
    std::optional<SportSelection> normal = normalizePrimary(rest);
    return normal ? std::move(*normal) : rest;
}

std::optional<SportSelection> applyPrimaryChange(const SportSelection& selection, const QString& value) {
    const auto found = std::find_if(selection.begin(), selection.end(), [&](const PlayerSportModel& s) { return s.sport_value == value; });
    // A sport that is not ticked cannot become primary, and one that already is needs no new
    // selection, so the host is not called for either.
    if (found == selection.end() || found->is_primary) return std::nullopt;
    SportSelection out;
    out.reserve(selection.size());
    // Every flag is written anew, which also clears several old primaries at once.
    for (const PlayerSportModel& s : selection) out.push_back(withPrimary(s, s.sport_value == value));
    return out;
}

char32_t sportGlyph(const QString& value) {
    // Values are compared in lower case, so "Football" and "football" get the same glyph.
    const QString v = value.toLower();
    if (v == QLatin1String("soccer") || v == QLatin1String("football")) return MaterialIcons::sportsSoccer;
    if (v == QLatin1String("rugby")) return MaterialIcons::sportsRugby;
    if (v == QLatin1String("american_football") || v == QLatin1String("american football")) return kAmericanFootball;
    if (v == QLatin1String("basketball")) return MaterialIcons::sportsBasketball;
    if (v == QLatin1String("hockey")) return MaterialIcons::sportsHockey;
    if (v == QLatin1String("cricket")) return MaterialIcons::sportsCricket;
    if (v == QLatin1String("tennis")) return MaterialIcons::sportsTennis;
    if (v == QLatin1String("golf")) return kGolf;
    // Netball borrows the volleyball glyph; a value not listed here gets the generic one.
    if (v == QLatin1String("netball")) return MaterialIcons::sportsVolleyball;
    return kSportsGeneric;
}

namespace player_sports {

namespace {

// Keeps the state that the painter reads and the words for screen readers and the tooltip in step.
// Set them together, through this function.
void setStarPrimary(KvTileButton* star, bool primary) {
    star->setSelected(primary);
    const QString label = primary ? QStringLiteral("Primary sport") : QStringLiteral("Set as primary");
    star->setAccessibleName(label);
    star->setToolTip(label);
}

KvTileButton* primaryStar(QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // A click on the star leaves the keyboard focus where it is, so the keys keep acting on the
    // same row.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizeHint(QSize(28, 28));
    setStarPrimary(b, false);
    b->setPainter([](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor tone = b.isSelected() ? t.readable(t.red, t.surface) : t.inkMuted;
        paintKvIcon(p, QRectF(b.rect()), KvIcon::material(b.isSelected() ? kStarFilled : kStarOutlined), 20, tone);
    });
    return b;
}

} // namespace

SportRow::SportRow(SportOptionModel option, QWidget* parent) : KvTapWidget(parent), option_(std::move(option)) {
    setObjectName(QStringLiteral("SportRow_") + option_.value);
    setFocusPolicy(Qt::StrongFocus);
    // A click only reports; the tick itself changes when setState is called.
    connect(this, &KvButtonBase::clicked, this, &SportRow::toggled);
    setFixedHeight(kRowHeight);
    setAccessibleName(option_.title);
    star_ = primaryStar(this);
    star_->hide();
    connect(star_, &QAbstractButton::clicked, this, &SportRow::starred);
}

void SportRow::setState(bool selected, bool primary) {
    selected_ = selected;
    // Only a ticked sport can be primary, so the star of an unticked row is hidden.
    star_->setVisible(selected);
    setStarPrimary(star_, primary);
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

void SportRow::resizeEvent(QResizeEvent*) {
    // This style must match the title style in paintBody, or the star no longer sits right behind
    // the text.
    const QFontMetricsF m(fontFor(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .letterSpacing = 0.6})));
    // The title starts at 44 and the star follows 8 px behind it: a title 60.3 px wide gives 44 +
    // 61 + 8 = 113.
    const int titleEnd = 44 + int(std::ceil(m.horizontalAdvance(option_.title.toUpper()))) + 8;
    // A long title stops the star at width() - 76. It then ends at width() - 48, 8 px before the
    // check box area.
    star_->setGeometry(std::min(titleEnd, width() - 76), (height() - 28) / 2, 28, 28);
}

void SportRow::paintBody(QPainter& p, const KvTokens& t) {
    const QColor bg = hovered() ? t.raised : t.surface;
    const QColor red = t.readable(t.red, bg);
    const QColor tone = selected_ ? red : t.inkMuted;
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, bg, selected_ ? red : t.line);
    paintKvIcon(p, QRectF(12, 0, 24, height()), KvIcon::material(sportGlyph(option_.value)), 20, tone);
    p.setPen(selected_ ? red : t.ink);
    const TextStyle title = KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .letterSpacing = 0.6});
    // The title is cut at the star's place even while the star is hidden, so ticking a row does
    // not change how its title is shortened. In a very narrow row the width stays at 0 instead of
    // going negative.
    KvText::draw(p, QRectF(44, 0, std::max(0, star_->x() - 44), height()), title, option_.title.toUpper(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    paintKvIcon(p, QRectF(width() - 40, 0, 28, height()),
                KvIcon::material(selected_ ? MaterialIcons::checkBox : MaterialIcons::checkBoxOutlineBlank), 22, tone);
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, t.accent);
}

void SportRow::keyPressEvent(QKeyEvent* e) {
    // An ignored key event is offered to the parent widget by Qt.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) e->ignore();
    else KvTapWidget::keyPressEvent(e);
}

void SportRow::focusInEvent(QFocusEvent* e) {
    KvTapWidget::focusInEvent(e);
    // Tells the selector which row the keys now belong to.
    emit focused();
    update();
}

void SportRow::focusOutEvent(QFocusEvent* e) {
    KvTapWidget::focusOutEvent(e);
    update();
}

} // namespace player_sports

using player_sports::SportRow;

PlayerSportsSelector::PlayerSportsSelector(ProviderContainer& container, Options options, QWidget* parent)
    : KvWidget(parent), container_(container), options_(std::move(options)) {
    setObjectName(QStringLiteral("PlayerSportsSelector"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    spinner_ = new KvStatusView(KvStatusView::loadingOptions(), this);
    spinner_->setFixedHeight(96);
    v->addWidget(spinner_);
    status_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, this);
    v->addWidget(status_);
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setSpacing(6);
    v->addLayout(rowsColumn_);
    error_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::red, this);
    error_->setObjectName(QStringLiteral("sportsError"));
    // Forms and dialogs place the selector on the surface colour.
    for (KvLabel* l : {status_, error_}) l->setReadableOn(KvColor::surface);
    v->addWidget(error_);
    // Also hides the label when there is no message.
    setErrorText(options_.errorText);
    // Comes last, because showOptions uses the spinner, the status label and the rows column,
    // which must exist by its first call.
    optionsSub_ = container_.listen(
        sportOptionStateProvider, [this](const AsyncValue<std::vector<SportOptionModel>>& s) { showOptions(s); }, true);
}

void PlayerSportsSelector::showOptions(const AsyncValue<std::vector<SportOptionModel>>& state) {
    // The rows are built anew for each state. Deleting a widget also takes it out of its layout,
    // but pointers obtained earlier from rows() or row() are dead from here on.
    qDeleteAll(rows_);
    rows_.clear();
    current_ = 0;
    // A reload that still has the earlier value keeps showing rows instead of the spinner.
    spinner_->setVisible(state.isLoading() && !state.valueOrNull());
    status_->hide();
    // An error wins over a value held from before: the message shows and no rows are made.
    if (state.hasError()) {
        status_->setColorRole(KvColor::red);
        status_->setText(QStringLiteral("Error loading sports: ") + state.errorText());
        status_->show();
    } else if (const std::vector<SportOptionModel>* list = state.valueOrNull()) {
        std::vector<SportOptionModel> sorted = *list;
        // Sorted by title without regard to case; equal titles keep the order they came in.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const SportOptionModel& a, const SportOptionModel& b) { return a.title.toLower() < b.title.toLower(); });
        if (sorted.empty()) {
            status_->setColorRole(KvColor::inkMuted);
            status_->setText(QStringLiteral("No sports configured"));
            status_->show();
        }
        SportRow* previous = nullptr;
        for (const SportOptionModel& o : sorted) {
            auto* row = new SportRow(o, this);
            // A copy for the handlers, since o refers to the local list, which is gone when they
            // run.
            const QString value = o.value;
            connect(row, &SportRow::toggled, this, [this, value] { toggle(value); });
            connect(row, &SportRow::starred, this, [this, value] { makePrimary(value); });
            // The index is looked up when the focus arrives; a row not found gives -1, which
            // becomes 0.
            connect(row, &SportRow::focused, this, [this, row] { current_ = std::max(0, int(rows_.indexOf(row))); });
            if (previous) setTabOrder(previous, row);
            previous = row;
            rowsColumn_->addWidget(row);
            rows_ << row;
        }
    }
    // New rows start unticked, so the selection has to be put on them again.
    refreshRows();
    updateGeometry();
}

void PlayerSportsSelector::keyPressEvent(QKeyEvent* e) {
    if (rows_.isEmpty()) return KvWidget::keyPressEvent(e);
    // Keeps the index inside the list before it is used.
    current_ = std::clamp(current_, 0, int(rows_.size()) - 1);
    const QString value = rows_[current_]->option().value;
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Stops at the ends: with four rows, Down on index 3 stays at 3. Focusing the row then
        // sets current_ again through its focused signal.
        current_ = std::clamp(current_ + (e->key() == Qt::Key_Down ? 1 : -1), 0, int(rows_.size()) - 1);
        rows_[current_]->setFocus(Qt::OtherFocusReason);
        return;
    case Qt::Key_Space: toggle(value); return;
    case Qt::Key_P:
    // Does nothing on an unticked row, as applyPrimaryChange finds no entry for it.
    case Qt::Key_Asterisk: makePrimary(value); return;
    default: KvWidget::keyPressEvent(e);
    }
}

void PlayerSportsSelector::refreshRows() {
    std::map<QString, const PlayerSportModel*> byValue; // the later entry of a value wins
    // The pointers lead into options_.selectedSports, so the map must not outlive a change of the
    // selection. A selected sport without a row is not shown but stays in the selection.
    for (const PlayerSportModel& s : options_.selectedSports) byValue[s.sport_value] = &s;
    for (SportRow* row : rows_) {
        auto it = byValue.find(row->option().value);
        row->setState(it != byValue.end(), it != byValue.end() && it->second->is_primary);
    }
}

void PlayerSportsSelector::setSelectedSports(SportSelection sports) {
    // Does not call onChanged, so a host may call this from its own handler without starting a
    // loop.
    options_.selectedSports = std::move(sports);
    refreshRows();
}

void PlayerSportsSelector::setErrorText(std::optional<QString> text) {
    options_.errorText = std::move(text);
    error_->setText(options_.errorText.value_or(QString()));
    // Only a missing text hides the label; an empty string still counts as a message.
    error_->setVisible(options_.errorText.has_value());
    updateGeometry();
}

const SportOptionModel* PlayerSportsSelector::option(const QString& value) const {
    for (SportRow* row : rows_)
        if (row->option().value == value) return &row->option();
    return nullptr;
}

void PlayerSportsSelector::toggle(const QString& sportValue) {
    const SportOptionModel* o = option(sportValue);
    // Values without a row are ignored, so nothing can be toggled before the options have loaded.
    if (!o) return;
    // The result is a local value, so the host may replace the stored selection while the callback
    // runs.
    SportSelection next = applySportToggle(options_.selectedSports, *o, options_.playerId);
    if (options_.onChanged) options_.onChanged(next);
}

void PlayerSportsSelector::makePrimary(const QString& sportValue) {
    std::optional<SportSelection> next = applyPrimaryChange(options_.selectedSports, sportValue);
    // No result means nothing changed, and the host hears nothing.
    if (next && options_.onChanged) options_.onChanged(*next);
}

QStringList PlayerSportsSelector::optionValues() const {
    QStringList out;
    for (SportRow* row : rows_) out << row->option().value;
    return out;
}

SportRow* PlayerSportsSelector::row(const QString& sportValue) const {
    for (SportRow* r : rows_)
        if (r->option().value == sportValue) return r;
    return nullptr;
}

// isVisibleTo asks whether the label would show if the selector did, so the answer also holds
// before the window is open.
QString PlayerSportsSelector::statusText() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

bool PlayerSportsSelector::isLoading() const { return spinner_->isVisibleTo(this); }

} // namespace kv
