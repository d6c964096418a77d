/*
 * Builds the editors of a player's profile and holds the values a host reads back. PlayerFieldSet
 * creates its widgets under the host but leaves their placing to it; two smaller widgets serve it,
 * a drop-down rebuilt for each new list and a date field filled by a picker. Provider
 * subscriptions refill the age groups and positions, and a change of sports refills the positions
 * when they follow the primary sport. User changes come together in edited(). A host runs check()
 * before it relies on the values or on missingPhone().
 */
#include "app/pages/players/forms/player_field_set.h"

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_phone_field.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_pickers.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/utils/phone_input.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// An absent measure becomes empty text, so it is not mistaken for a stored zero.
QString shownMeasure(const std::optional<double>& value) { return value ? numToString(*value) : QString(); }

} // namespace

// ---- choice field ---------------------------------------------------------------------------

PlayerChoiceField::PlayerChoiceField(QString label, QString hint, bool hideWhenEmpty, QWidget* parent)
    : KvWidget(parent), label_(std::move(label)), hint_(std::move(hint)), hideWhenEmpty_(hideWhenEmpty) {
    // The layout must exist before setChoices, which puts the drop-down into it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Starts with an empty list, so dropdown_ is never null after construction; a field that hides
    // when empty starts hidden.
    setChoices({}, std::nullopt);
}

// Replaces the whole drop-down, because label, entries, selection and error are given to its
// constructor. With values A, B, C and current C the selected index is 2; if a value occurs twice,
// the last one wins. A current value that is not in the list stays in current_ while the drop-down
// shows no selection. Nothing is emitted: picked comes only from a choice made in the drop-down.
void PlayerChoiceField::setChoices(std::vector<player_form::PositionChoice> choices, std::optional<QString> current) {
    choices_ = std::move(choices);
    current_ = std::move(current);
    QStringList labels;
    std::optional<int> at;
    for (int i = 0; i < int(choices_.size()); ++i) {
        labels << choices_[size_t(i)].label;
        if (current_ && choices_[size_t(i)].value == *current_) at = i;
    }
    // Focus and the place in the Tab order belong to the old widget, so both are read before it is
    // deleted.
    const bool hadFocus = dropdown_ && dropdown_->hasFocus();
    QWidget* before = dropdown_ ? dropdown_->previousInFocusChain() : nullptr;
    delete dropdown_;
    dropdown_ = new KvDropdownField(label_, labels, at, hint_, error_, this);
    dropdown_->setObjectName(objectName() + QStringLiteral("Dropdown"));
    column_->addWidget(dropdown_);
    // Qt puts a new widget at the end of the window's Tab order; this moves it back behind its
    // former predecessor.
    if (before && before != this) QWidget::setTabOrder(before, dropdown_);
    if (hadFocus) dropdown_->setFocus(Qt::OtherFocusReason);
    connect(dropdown_, &KvDropdownField::changed, this, [this](int i) {
        // An index outside the list is ignored, so current_ keeps its last value.
        if (i < 0 || i >= int(choices_.size())) return;
        current_ = choices_[size_t(i)].value;
        dropdown_->setValue(i);
        emit picked(*current_);
    });
    setVisible(!(hideWhenEmpty_ && choices_.empty()));
}

// The text is also kept in error_, so that the next setChoices hands it to the new drop-down and a
// refreshed list does not lose the message.
void PlayerChoiceField::setErrorText(std::optional<QString> text) {
    error_ = std::move(text);
    if (dropdown_) dropdown_->setErrorText(error_);
}

// ---- date field -----------------------------------------------------------------------------

PlayerDateField::PlayerDateField(QString label, QString hint, QWidget* parent) : KvWidget(parent) {
    KvFormBuilder row(KvFormBuilder::rowLayout(this, {}, 6));
    KvFormField::Options o;
    o.hint = hint;
    field_ = new KvFormField(label, o, this);
    // Read-only stops typing, while the event filter turns clicks and keys on the line edit into
    // opening the picker.
    if (auto* line = qobject_cast<QLineEdit*>(field_->editor())) {
        line->setReadOnly(true);
        line->installEventFilter(this);
    }
    row.add(field_, 1);
    clear_ = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Clear date"), 18, KvColor::inkMuted, this);
    clear_->setObjectName(QStringLiteral("clearDate"));
    connect(clear_, &KvButtonBase::tapped, this, [this] { setDate(std::nullopt); });
    row.add(clear_, 0, Qt::AlignBottom);
    clear_->hide();
}

// Emits dateChanged on every call, even for an equal date or one set by code. A caller that fills
// in a stored date without reporting an edit has to do so before it connects.
void PlayerDateField::setDate(std::optional<QDate> date) {
    date_ = date;
    field_->controller()->setText(date ? player_form::dateText(*date) : QString());
    clear_->setVisible(date.has_value());
    emit dateChanged();
}

// A handled event returns true, which ends it here: Enter does not travel on to the line edit or
// to a parent's key handling. Other keys, such as Tab, pass through unchanged.
bool PlayerDateField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->editor()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            openPicker();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                openPicker();
                return true;
            }
        }
    }
    return KvWidget::eventFilter(watched, event);
}

// picking_ allows one picker at a time; further clicks or key presses do nothing until the open
// one has finished.
void PlayerDateField::openPicker() {
    if (picking_) return;
    picking_ = true;
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with the lambda when openPicker returns, before the picker
    // is answered.
    auto pick = [](QPointer<PlayerDateField> self) -> QCoro::Task<void> {
        // Without a date the picker opens on 1 January 2005; the choice runs from 1950 to today.
        const QDate initial = self->date_.value_or(QDate(2005, 1, 1));
        QCoro::Task<std::optional<QDate>> shown =
            showKvDatePicker(self, initial, QDate(1950, 1, 1), QDate::currentDate(), QStringLiteral("Select date of birth"));
        const std::optional<QDate> picked = co_await std::move(shown);
        // The field may be destroyed while the picker is open, so no member is touched before this
        // test.
        if (!self) co_return;
        self->picking_ = false;
        // A picker closed without a date leaves the old one in place; only the cross or setDate
        // with no value clears it.
        if (picked) self->setDate(*picked);
    };
    spawn(pick(QPointer<PlayerDateField>(this)), "PlayerDateField.pick");
}

// ---- field set ------------------------------------------------------------------------------

PlayerFieldSet::PlayerFieldSet(ProviderContainer& container, QWidget* host, Options options)
    : QObject(host), container_(container), options_(std::move(options)) {
    // Refers to the stored copy, because the options parameter has already been moved from.
    const PlayerModel& p = options_.player;
    const bool dialog = options_.look == Look::dialog;
    auto text = [&](const QString& label, const std::optional<QString>& value, const QString& hint, KeyboardType keys = KeyboardType::text,
                    std::optional<QString> suffix = std::nullopt) {
        KvFormField::Options o;
        o.initialValue = value.value_or(QString());
        o.hint = hint;
        o.keyboardType = keys;
        // The dialog goes without the unit suffix; the labels of height and weight name the unit
        // as well.
        if (!dialog) o.suffix = std::move(suffix);
        auto* f = new KvFormField(label, o, host);
        f->setObjectName(QStringLiteral("player_") + label);
        connect(f, &KvFormField::changed, this, [this] { emit edited(); });
        return f;
    };
    first_ = text(QStringLiteral("First Name *"), p.first_name, QStringLiteral("Enter first name"));
    last_ = text(QStringLiteral("Last Name *"), p.last_name, QStringLiteral("Enter last name"));
    for (KvFormField* f : {first_, last_})
        connect(f, &KvFormField::changed, f, [f](const QString& t) {
            // The first visible character removes the message without a new check(); spaces alone
            // leave it standing.
            if (!t.trimmed().isEmpty()) f->setErrorText(std::nullopt);
        });

    // The stored value and the drop-down both have to be in place before the subscription, whose
    // callback reads the one and fills the other.
    ageGroupValue_ = p.age_group;
    ageGroup_ = new PlayerChoiceField(QStringLiteral("Age Group *"), QStringLiteral("Select age group"), false, host);
    ageGroup_->setObjectName(QStringLiteral("playerAgeGroup"));
    connect(ageGroup_, &PlayerChoiceField::picked, this, [this](const QString& v) {
        ageGroupValue_ = v;
        ageGroup_->setErrorText(std::nullopt);
        emit edited();
    });
    subs_.push_back(container_.listen(playingCategoriesProvider, [this](const auto&) { showAgeGroups(); }, true));

    phone_ = new KvPhoneField(options_.phoneRequired ? QStringLiteral("Contact Number *") : QStringLiteral("Contact Number"),
                              phone_input::parseStoredPhone(p.contact_number), host);
    phone_->setObjectName(QStringLiteral("playerPhone"));
    connect(phone_, &KvPhoneField::changed, this, [this] { emit edited(); });

    // The selector reports through setSports, the same way a host sets the sports, so both paths
    // refresh the positions and emit edited.
    sports_ = new PlayerSportsSelector(container_, {.onChanged = [this](const SportSelection& s) { setSports(s); }, .playerId = p.id}, host);

    positionValue_ = p.position;
    position_ = new PlayerChoiceField(QStringLiteral("Position"), QStringLiteral("Select position"), options_.positionOfPrimary, host);
    position_->setObjectName(QStringLiteral("playerPosition"));
    connect(position_, &PlayerChoiceField::picked, this, [this](const QString& v) {
        positionValue_ = v;
        emit edited();
    });
    subs_.push_back(container_.listen(sportPositionsStateProvider, [this](const auto&) { showPositions(); }, true));

    dob_ = new PlayerDateField(QStringLiteral("Date of Birth"), dialog ? QStringLiteral("Select date") : QStringLiteral("Select date of birth"), host);
    dob_->setObjectName(QStringLiteral("playerDateOfBirth"));
    if (p.date_of_birth) {
        // The calendar day is taken in local time: 3 May 22:00 UTC becomes 4 May in a zone two
        // hours ahead.
        const DateTime d = p.date_of_birth->toLocal();
        dob_->setDate(QDate(d.year(), d.month(), d.day()));
    }
    // Connected after the stored date is set, since setDate emits and loading a profile is not an
    // edit.
    connect(dob_, &PlayerDateField::dateChanged, this, [this] { emit edited(); });

    school_ = text(QStringLiteral("School"), p.school, dialog ? QStringLiteral("Enter school (optional)") : QStringLiteral("Enter school name"));
    club_ = text(QStringLiteral("Club"), p.club, dialog ? QStringLiteral("Enter club (optional)") : QStringLiteral("Enter club name"));
    idNumber_ = text(QStringLiteral("ID Number"), p.id_number, dialog ? QStringLiteral("Enter ID number (optional)") : QStringLiteral("Enter ID number"));
    height_ = text(QStringLiteral("Height (cm)"), shownMeasure(p.height_cm), QStringLiteral("175"), KeyboardType::number, QStringLiteral("cm"));
    weight_ = text(QStringLiteral("Weight (kg)"), shownMeasure(p.weight_kg), QStringLiteral("70"), KeyboardType::number, QStringLiteral("kg"));
}

PlayerFieldSet::~PlayerFieldSet() = default;

// The stored value is passed along when the items are gathered, and each code serves as both value
// and label.
void PlayerFieldSet::showAgeGroups() {
    std::vector<player_form::PositionChoice> items;
    for (const QString& code : ageGroupItemsFor(container_, ageGroupValue_)) items.push_back({code, code});
    ageGroup_->setChoices(std::move(items), ageGroupValue_);
}

// Offers the positions of the primary sport or those of positionSport, depending on the options.
// Until a list is loaded the choices are empty, but positionValue_ is left alone, so a slow or
// failed load does not lose a stored position.
void PlayerFieldSet::showPositions() {
    const AsyncValue<std::vector<SportPositionModel>> state = container_.read(sportPositionsStateProvider);
    // A state that is loading or failed counts as no list, whatever value it may still carry.
    const std::vector<SportPositionModel>* all = state.hasError() || state.isLoading() ? nullptr : state.valueOrNull();
    std::vector<player_form::PositionChoice> choices;
    if (options_.positionOfPrimary) {
        const PlayerSportModel* primary = player_form::primarySport(selection_);
        // Without a primary sport the choices stay empty, and the field hides itself.
        if (all && primary) choices = player_form::positionChoices(*all, primary->sport_value);
        // A pick the new primary sport does not offer is dropped, not sent.
        if (all) positionValue_ = player_form::keptPosition(positionValue_, choices);
    } else if (all) {
        // Here positionValue_ is not filtered: a stored position outside this list shows as no
        // selection, yet positionValue() still returns it.
        choices = player_form::positionChoices(*all, options_.positionSport);
    }
    position_->setChoices(std::move(choices), positionValue_);
}

// selection_ is replaced first because showPositions reads the primary sport from it. An existing
// error goes once a sport is chosen; an empty selection raises none here.
void PlayerFieldSet::setSports(std::vector<PlayerSportModel> sports) {
    selection_ = std::move(sports);
    sports_->setSelectedSports(selection_);
    if (sportsError_ && !selection_.empty()) setSportsError(std::nullopt);
    if (options_.positionOfPrimary) showPositions();
    emit edited();
}

void PlayerFieldSet::setSportsError(std::optional<QString> text) {
    sportsError_ = std::move(text);
    sports_->setErrorText(sportsError_);
}

std::optional<QString> PlayerFieldSet::optionalText(const KvFormField* field) {
    const QString t = field->text().trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Does not stop at the first failure, so all messages appear at once, and a field that now passes
// has its old message removed. Sports are not checked here; a host reports those through
// setSportsError.
bool PlayerFieldSet::check() {
    bool ok = true;
    auto mark = [&](KvFormField* f, std::optional<QString> error) {
        f->setErrorText(error);
        if (error) ok = false;
    };
    mark(first_, first_->text().trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("First name is required")) : std::nullopt);
    mark(last_, last_->text().trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("Last name is required")) : std::nullopt);
    const bool noAgeGroup = !ageGroupValue_ || ageGroupValue_->isEmpty();
    ageGroup_->setErrorText(noAgeGroup ? std::optional<QString>(QStringLiteral("Age group is required")) : std::nullopt);
    if (noAgeGroup) ok = false;
    missingPhone_ = options_.phoneRequired && phone_->isEmpty();
    // validate() stands first so that it runs even when the number is missing; in the other order
    // the short circuit would skip it.
    if (!phone_->validate() || missingPhone_) ok = false;
    mark(height_, player_form::heightError(height_->text()));
    mark(weight_, player_form::weightError(weight_->text()));
    return ok;
}

QList<QWidget*> PlayerFieldSet::focusChain() const {
    return {first_, last_, ageGroup_, phone_, sports_, position_, dob_, school_, club_, idNumber_, height_, weight_};
}

// Links neighbours from front to back, as each call places the second widget after the first. A
// null entry leaves both of its pairs unlinked: {a, null, b} sets nothing.
void chainTabOrder(const QList<QWidget*>& widgets) {
    for (int i = 1; i < widgets.size(); ++i)
        if (widgets[i - 1] && widgets[i]) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

} // namespace kv
