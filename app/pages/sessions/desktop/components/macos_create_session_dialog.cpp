#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QDate>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

constexpr int kCsdAnimMs = 120;

TextStyle csdCaptionStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle csdControlStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }

KvLabel* csdCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, csdCaptionStyle(), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// A block of the form whose content is replaced as a whole; `top` is the space above it.
QWidget* csdSlot(QWidget* parent, int top) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, top, 0, 0);
    v->setSpacing(0);
    return w;
}

void csdReplace(QWidget* slot, QWidget*& current, QWidget* next) {
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) {
        slot->layout()->addWidget(next);
        if (slot->isVisible()) next->show();
    }
}

// One of the two activity buttons: accent fill when selected, else the background.
class CsdActivityButton : public KvButtonBase {
public:
    CsdActivityButton(const QString& label, QWidget* parent)
        : KvButtonBase(parent), label_(label), fill_(new KvColorAnim(this, kCsdAnimMs)), border_(new KvColorAnim(this, kCsdAnimMs)) {
        setObjectName(label);
        setAccessibleName(label);
        trackHover(kCsdAnimMs);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool on) {
        if (on == selected_) return;
        selected_ = on;
        update();
    }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override { return QSize(120, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor fill = selected_ ? t.accent : (hovered() ? t.surface : t.background);
        const QColor border = selected_ ? t.accent : t.lineStrong;
        const QColor shownFill = fill_->value(fill);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, shownFill, border_->value(border), 1);
        TextStyle s = csdControlStyle(selected_ ? 800 : 600);
        s.color = selected_ ? t.onFill(t.accent) : t.ink;
        KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, t.accent);
    }

private:
    QString label_;
    bool selected_ = false;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

// A sport chip: accent fill when selected; the border turns accent under the pointer.
class CsdSportChip : public KvButtonBase {
public:
    CsdSportChip(const QString& label, bool selected, QWidget* parent)
        : KvButtonBase(parent), label_(label), selected_(selected), fill_(new KvColorAnim(this, kCsdAnimMs)),
          border_(new KvColorAnim(this, kCsdAnimMs)) {
        setObjectName(label);
        setAccessibleName(label);
        trackHover(kCsdAnimMs);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(csdControlStyle(700), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + 28, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor fill = selected_ ? t.accent : (hovered() ? t.surface : t.background);
        const QColor border = selected_ || hovered() ? t.accent : t.lineStrong;
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, fill_->value(fill), border_->value(border), 1);
        TextStyle s = csdControlStyle(700);
        s.color = selected_ ? t.onFill(t.accent) : t.ink;
        KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 16, t.accent);
    }

private:
    QString label_;
    bool selected_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

// The date box: a calendar icon, the date and a down arrow.
class CsdDateBox : public KvButtonBase {
public:
    explicit CsdDateBox(QWidget* parent) : KvButtonBase(parent) {
        setObjectName(QStringLiteral("sessionDateField"));
        trackHover(kCsdAnimMs);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override { return QSize(240, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        KvPaint::box(p, r, 4, hovered() ? t.raised : t.background, hovered() ? t.accent : t.lineStrong, 1);
        paintKvIcon(p, QRectF(12, 0, 18, height()), DesktopIcons::calendar(), 16, t.inkMuted);
        TextStyle s = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 500});
        s.color = t.ink;
        KvText::draw(p, QRectF(40, 0, width() - 76, height()), s, text_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        paintKvIcon(p, QRectF(width() - 32, 0, 20, height()), DesktopIcons::chevronDown(), 18, t.inkMuted);
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, t.accent);
    }

private:
    QString text_;
};

// A section title in capitals followed by a hairline filling the row.
class CsdSectionHeader : public KvWidget {
public:
    CsdSectionHeader(const QString& title, QWidget* parent) : KvWidget(parent) {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        h->addWidget(csdCaption(title.toUpper(), this));
        line_ = new QWidget(this);
        line_->setFixedHeight(1);
        h->addWidget(line_, 1, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(line_->geometry(), tokens().line);
    }

private:
    QWidget* line_;
};

// "Use a template" with its switch; the whole row toggles.
class CsdTemplateToggle : public KvButtonBase {
public:
    explicit CsdTemplateToggle(QWidget* parent) : KvButtonBase(parent), knob_(new KvTween(this, kCsdAnimMs)) {
        setObjectName(QStringLiteral("useTemplateToggle"));
        setAccessibleName(QStringLiteral("Use a template"));
        trackHover(kCsdAnimMs);
        setFixedHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setOn(bool on) {
        on_ = on;
        knob_->setOn(on);
        update();
    }
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return QSize(320, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = on_ ? withOpacity(t.accent, 0.06) : (hovered() ? t.raised : QColor(Qt::transparent));
        KvPaint::box(p, r, 6, fill, on_ ? t.accent : t.lineStrong, 1);
        paintKvIcon(p, QRectF(14, 0, 22, height()), DesktopIcons::bookmark(), 20, on_ ? t.accent : t.inkMuted);
        TextStyle title = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700});
        title.color = t.ink;
        TextStyle sub = KvTheme::sansStyle({.fontSize = 12});
        sub.color = t.inkMuted;
        const double textW = width() - 48 - 64;
        KvText::draw(p, QRectF(48, 11, textW, 20), title, QStringLiteral("Use a template"),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        KvText::draw(p, QRectF(48, 31, textW, 18), sub, QStringLiteral("Start with pre-defined drills or periods."),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        // The switch.
        const QRectF track(width() - 56, (height() - 22) / 2.0, 40, 22);
        const double k = knob_->value();
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? t.accent : t.lineStrong);
        p.drawRoundedRect(track, 11, 11);
        p.setBrush(on_ ? t.onFill(t.accent) : t.surface);
        p.drawEllipse(QRectF(track.left() + 3 + k * 18, track.top() + 3, 16, 16));
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }

private:
    bool on_ = false;
    KvTween* knob_;
};

// One template to choose: its kind icon, the name in capitals and its planned minutes.
class CsdTemplateCard : public KvButtonBase {
public:
    CsdTemplateCard(const SessionTemplateModel& templ, bool selected, QWidget* parent)
        : KvButtonBase(parent), name_(templ.name.toUpper()), training_(templ.activity.toLower() == QLatin1String("training")),
          selected_(selected), fill_(new KvColorAnim(this, kCsdAnimMs)), border_(new KvColorAnim(this, kCsdAnimMs)) {
        if (templ.expectedDurationMinutes) minutes_ = QString::number(*templ.expectedDurationMinutes) + QStringLiteral(" MIN");
        setObjectName(QStringLiteral("templateCard"));
        setAccessibleName(templ.name);
        trackHover(kCsdAnimMs);
        setFixedSize(170, 92);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = selected_ ? withOpacity(t.accent, 0.08) : (hovered() ? t.raised : t.background);
        const QColor border = selected_ ? t.accent : (hovered() ? t.inkMuted : t.lineStrong);
        KvPaint::box(p, r, 6, fill_->value(fill), border_->value(border), 1);
        paintKvIcon(p, QRectF(10, 8, 18, 18), training_ ? DesktopIcons::running() : DesktopIcons::flag(), 16,
                    selected_ ? t.accent : t.inkMuted);
        if (selected_) paintKvIcon(p, QRectF(width() - 28, 8, 18, 18), DesktopIcons::checkCircle(), 16, t.accent);
        TextStyle s = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6});
        s.color = t.ink;
        KvText::draw(p, QRectF(10, 32, width() - 20, 34), s, name_, {.maxLines = 2, .ellipsis = true, .textScale = textScale()});
        if (!minutes_.isEmpty()) {
            TextStyle m = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0});
            m.color = t.inkMuted;
            KvText::draw(p, QRectF(10, height() - 22, width() - 20, 14), m, minutes_, {.textScale = textScale()});
        }
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 6, t.accent);
    }

private:
    QString name_;
    QString minutes_;
    bool training_;
    bool selected_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};


// The box of the grid's empty note.
class CsdNoteBox : public KvWidget {
public:
    explicit CsdNoteBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().background, tokens().line, 1);
    }
};

QString csdLower(const std::optional<QString>& s) { return s.value_or(QString()).toLower(); }

void csdLog(const QString& line) { qCDebug(kvApp).noquote() << line; }

bool csdShown(const QPointer<MacOSCreateSessionDialog>& self) {
    if (!self) return false;
    const OverlayRoute* route = OverlayRoute::of(self.data());
    return route && !route->isClosed();
}

QCoro::Task<std::optional<bool>> csdNoContainer() { co_return std::nullopt; }

} // namespace

// ---- show -------------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> MacOSCreateSessionDialog::show(const QWidget* context, KvNavigator& navigation,
                                                                CreateSessionDialogOptions options) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return csdNoContainer();
    const bool sheet = context->window()->width() < kDialogMinWindowWidth;
    auto* form = new MacOSCreateSessionDialog(*container, navigation, options.teamId, options.sport, sheet);
    KvDialog* dialog = form->frame();
    if (sheet) return showRoute<bool>(context, dialog->makeRoute(context));
    // The dialog form stays open on a click beside it; Escape is CANCEL.
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = dialog->options().width;
    style.barrierDismissible = false;
    return showRoute<bool>(context, new OverlayRoute(dialog, style));
}

// ---- form -------------------------------------------------------------------------------------

MacOSCreateSessionDialog::MacOSCreateSessionDialog(ProviderContainer& container, KvNavigator& navigation,
                                                   std::optional<QString> teamId, std::optional<QString> sport,
                                                   bool asBottomSheet, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), teamId_(std::move(teamId)),
      sportArgument_(std::move(sport)), sheet_(asBottomSheet), nameController_(new TextController(QString(), this)),
      date_(DateTime::nowFromSystem()) {
    setObjectName(QStringLiteral("MacOSCreateSessionDialog"));
    if (sportArgument_) sport_ = sportArgument_->toLower();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Name.
    KvFormField::Options nameOptions;
    nameOptions.controller = nameController_;
    nameOptions.hint = QStringLiteral("e.g. Morning Training");
    nameOptions.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Session Name"), nameOptions, this);
    connect(name_, &KvFormField::changed, this, [this](const QString& text) {
        nameError_.reset();
        refreshName();
        if (!text.isEmpty()) container_.notifier(createSessionStateProvider).setName(text);
    });
    if (auto* line = qobject_cast<QLineEdit*>(name_->editor()))
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (!creating_) spawn(validateAndCreate(), "MacOSCreateSessionDialog.create");
        });
    column->addWidget(name_);

    // Activity.
    column->addSpacing(18);
    column->addWidget(csdCaption(QStringLiteral("ACTIVITY"), this));
    column->addSpacing(8);
    auto* activityRow = new QHBoxLayout;
    activityRow->setSpacing(10);
    for (const auto& [label, value] : {std::pair{QStringLiteral("TRAINING"), QStringLiteral("training")},
                                       std::pair{QStringLiteral("MATCH"), QStringLiteral("match")}}) {
        auto* b = new CsdActivityButton(label, this);
        b->setProperty("activity", value);
        const QString chosen = value;
        connect(b, &KvButtonBase::tapped, this, [this, chosen] { setActivity(chosen); });
        activityRow->addWidget(b, 1);
        activityButtons_ << b;
    }
    column->addLayout(activityRow);

    // Team.
    if (!teamId_) {
        column->addSpacing(18);
        teamPicker_ = new CreateSessionTeamPicker(container_, pickedTeamId_,
                                                  [this](const std::optional<TeamModel>& team) { pickTeam(team); }, this);
        column->addWidget(teamPicker_);
    }

    // Sport.
    sportSlot_ = csdSlot(this, 18);
    column->addWidget(sportSlot_);

    // Date.
    column->addSpacing(18);
    column->addWidget(csdCaption(QStringLiteral("DATE"), this));
    column->addSpacing(8);
    auto* dateBox = new CsdDateBox(this);
    connect(dateBox, &KvButtonBase::tapped, this, [this] { spawn(pickDate(), "MacOSCreateSessionDialog.pickDate"); });
    dateField_ = dateBox;
    column->addWidget(dateBox);

    // Template.
    templateSlot_ = csdSlot(this, 0);
    column->addWidget(templateSlot_);

    setTabOrder(name_->editor(), activityButtons_[0]);
    setTabOrder(activityButtons_[0], activityButtons_[1]);

    watches_.push_back(container_.listen(createSessionStateProvider, [](const SessionModel&) {}));
    lastOptions_ = container_.read(filteredSportOptionsProvider);
    watches_.push_back(container_.listen(filteredSportOptionsProvider, [this](const std::vector<SportOptionModel>& options) {
        if (lastOptions_ && *lastOptions_ == options) return;
        lastOptions_ = options;
        rebuildSport();
        scheduleStartUp();
    }));
    watches_.push_back(container_.listen(templatesEnabledProvider, [this](const bool&) { rebuildTemplates(); }));

    refreshActivity();
    setDate(date_);
    rebuildSport();
    rebuildTemplates();
    scheduleStartUp();
}

MacOSCreateSessionDialog::~MacOSCreateSessionDialog() {
    templatesWatch_.close();
    for (auto& w : watches_) w.close();
}

KvDialog* MacOSCreateSessionDialog::frame() {
    if (frame_) return frame_;
    KvDialog::Options options;
    options.width = 580;
    options.primary = KvDialogAction{.label = QStringLiteral("CREATE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    options.sheet = sheet_;
    frame_ = new KvDialog(QStringLiteral("New Session"), KvDialog::body(this), options);
    frame_->setObjectName(QStringLiteral("newSessionDialog"));
    connect(frame_, &KvDialog::primaryPressed, this, [this] {
        if (!creating_) spawn(validateAndCreate(), "MacOSCreateSessionDialog.create");
    });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(frame_, false); });
    frame_->installEventFilter(this);
    return frame_;
}

bool MacOSCreateSessionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && !sheet_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (!creating_) closeRouteOf(frame_, false);
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

QString MacOSCreateSessionDialog::nameText() const { return nameController_->text(); }

void MacOSCreateSessionDialog::refreshName() { name_->setErrorText(nameError_); }

void MacOSCreateSessionDialog::setActivity(const QString& activity) {
    activity_ = activity;
    chosen_.reset();
    container_.notifier(createSessionStateProvider).setActivity(activity);
    refreshActivity();
    rebuildGrid();
}

void MacOSCreateSessionDialog::refreshActivity() {
    for (QWidget* w : std::as_const(activityButtons_))
        static_cast<CsdActivityButton*>(w)->setSelected(w->property("activity").toString() == activity_);
}

void MacOSCreateSessionDialog::setSport(const QString& sport) {
    sport_ = sport.toLower();
    sportError_.reset();
    container_.notifier(createSessionStateProvider).setSport(*sport_);
    rebuildSport();
    rebuildGrid();
}

void MacOSCreateSessionDialog::pickTeam(const std::optional<TeamModel>& team) {
    pickedTeamId_ = team ? team->id : std::nullopt;
    if (teamPicker_) teamPicker_->setSelectedTeamId(pickedTeamId_);
    if (team && team->sport && !team->sport->isEmpty()) {
        setSport(*team->sport);
        return;
    }
    rebuildSport();
}

void MacOSCreateSessionDialog::setDate(DateTime date) {
    date_ = date;
    container_.notifier(createSessionStateProvider).setDate(date);
    static_cast<CsdDateBox*>(dateField_)->setText(dateText());
}

QString MacOSCreateSessionDialog::dateText() const {
    return formatDate(date_, DatePattern::shortWeekdayDayMonthYear);
}

QCoro::Task<void> MacOSCreateSessionDialog::pickDate() {
    QPointer<MacOSCreateSessionDialog> self(this);
    const DateTime d = date_.toLocal();
    const QDate initial(d.year(), d.month(), d.day());
    const std::optional<QDate> picked = co_await showKvDatePicker(this, initial, QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked) co_return;
    self->setDate(DateTime::local(picked->year(), picked->month(), picked->day()));
}

void MacOSCreateSessionDialog::setUseTemplate(bool on) {
    useTemplate_ = on;
    if (!on) chosen_.reset();
    rebuildTemplates();
}

void MacOSCreateSessionDialog::tapTemplate(const SessionTemplateModel& templ) {
    if (chosen_ && chosen_->id == templ.id) chosen_.reset();
    else chosen_ = templ;
    rebuildGrid();
}

void MacOSCreateSessionDialog::setCreating(bool on) {
    creating_ = on;
    if (frame_) frame_->setBusy(on);
}

// ---- start-up effect --------------------------------------------------------------------------

void MacOSCreateSessionDialog::scheduleStartUp() {
    if (startUpScheduled_) return;
    startUpScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        startUpScheduled_ = false;
        runStartUp();
    });
}

void MacOSCreateSessionDialog::runStartUp() {
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    const std::vector<SportOptionModel> options = container_.read(filteredSportOptionsProvider);
    if (sportArgument_ && !sportArgument_->isEmpty()) {
        sport_ = sportArgument_->toLower();
        state.setSport(*sport_);
        sportChosenAutomatically_ = true;
    } else if (!sportChosenAutomatically_ && options.size() == 1) {
        sport_ = options.front().value.toLower();
        state.setSport(*sport_);
        sportChosenAutomatically_ = true;
    }
    state.setDate(DateTime::nowFromSystem());
    state.setActivity(activity_.isEmpty() ? QStringLiteral("training") : activity_);
    rebuildSport();
    rebuildGrid();
}

// ---- sport ------------------------------------------------------------------------------------

bool MacOSCreateSessionDialog::showsSportChips() const {
    // Opened for a team without a sport, the chips stay so that a sport can be chosen at all.
    if (teamId_) return !sportArgument_ || sportArgument_->isEmpty();
    return !pickedTeamId_ || !sport_ || sport_->isEmpty();
}

QStringList MacOSCreateSessionDialog::sportChipLabels() const {
    QStringList out;
    if (!sportContent_) return out;
    for (auto* chip : sportContent_->findChildren<KvButtonBase*>()) out << chip->accessibleName();
    return out;
}

void MacOSCreateSessionDialog::rebuildSport() {
    container_.read(sportOptionStateProvider); // starts the load of the options
    if (!showsSportChips()) {
        csdReplace(sportSlot_, sportContent_, nullptr);
        sportSlot_->hide();
        return;
    }
    sportSlot_->show();
    const std::vector<SportOptionModel> options = container_.read(filteredSportOptionsProvider);
    auto* w = new QWidget(sportSlot_);
    w->setObjectName(QStringLiteral("sportChips"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    KvLabel* caption = csdCaption(QStringLiteral("SPORT"), w);
    if (sportError_) caption->setColorRole(KvColor::red);
    v->addWidget(caption);
    if (options.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* note = KvLabel::wrapping(QStringLiteral("No preferred sports set. Update your profile."),
                                       KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, w);
        note->setReadableOn(KvColor::surface);
        row->addWidget(new KvIconView(DesktopIcons::warning(), 16, KvColor::amber, w), 0, Qt::AlignTop);
        row->addWidget(note, 1);
        v->addLayout(row);
    } else {
        auto* chips = new QWidget(w);
        auto* flow = new KvFlowLayout(chips, 8, 8);
        flow->setStartAligned(true);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const SportOptionModel& o : options) {
            auto* chip = new CsdSportChip(o.title.toUpper(), o.value.toLower() == csdLower(sport_), chips);
            const QString value = o.value;
            connect(chip, &KvButtonBase::tapped, this, [this, value] { setSport(value); });
            flow->addWidget(chip);
        }
        v->addWidget(chips);
    }
    if (sportError_) {
        auto* error = new KvLabel(*sportError_, KvTheme::sansStyle({.fontSize = 12}), KvColor::red, w);
        error->setObjectName(QStringLiteral("sportError"));
        error->setReadableOn(KvColor::surface);
        v->addWidget(error);
    }
    csdReplace(sportSlot_, sportContent_, w);
}

// ---- templates --------------------------------------------------------------------------------

bool MacOSCreateSessionDialog::showsTemplateSection() const { return container_.read(templatesEnabledProvider); }

void MacOSCreateSessionDialog::rebuildTemplates() {
    if (!showsTemplateSection()) {
        templatesWatch_.close();
        gridSlot_ = nullptr;
        gridContent_ = nullptr;
        gridState_.clear();
        csdReplace(templateSlot_, templateContent_, nullptr);
        return;
    }
    auto* w = new QWidget(templateSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 22, 0, 0);
    v->setSpacing(0);
    v->addWidget(new CsdSectionHeader(QStringLiteral("Template"), w));
    v->addSpacing(10);
    auto* toggle = new CsdTemplateToggle(w);
    toggle->setOn(useTemplate_);
    connect(toggle, &KvButtonBase::tapped, this, [this] { setUseTemplate(!useTemplate_); });
    toggle_ = toggle;
    v->addWidget(toggle);
    gridSlot_ = nullptr;
    gridContent_ = nullptr;
    if (useTemplate_) {
        gridSlot_ = csdSlot(w, 12);
        v->addWidget(gridSlot_);
        if (!templatesWatch_.isOpen())
            templatesWatch_ = container_.listen(templateProvider, [this](const TemplateListState&) { rebuildGrid(); });
    } else {
        templatesWatch_.close();
    }
    csdReplace(templateSlot_, templateContent_, w);
    rebuildGrid();
}

QStringList MacOSCreateSessionDialog::templateCardNames() const {
    QStringList out;
    if (!gridContent_) return out;
    for (auto* card : gridContent_->findChildren<KvButtonBase*>(QStringLiteral("templateCard"))) out << card->accessibleName();
    return out;
}

void MacOSCreateSessionDialog::rebuildGrid() {
    if (!gridSlot_) {
        gridState_.clear();
        return;
    }
    const TemplateListState state = container_.read(templateProvider);
    auto* w = new QWidget(gridSlot_);
    w->setObjectName(QStringLiteral("templateGrid"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (state.hasError()) {
        gridState_ = QStringLiteral("error");
        auto* l = new KvLabel(QStringLiteral("ERROR LOADING TEMPLATES"), csdCaptionStyle(), KvColor::red, w);
        l->setReadableOn(KvColor::surface);
        v->addWidget(l, 0, Qt::AlignHCenter);
    } else if (!state.valueOrNull()) {
        gridState_ = QStringLiteral("loading");
        auto* spinner = new KvSpinner(18, 2, w);
        spinner->setColor(tokens().accent);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        std::vector<SessionTemplateModel> kept;
        const QString activity = activity_.toLower();
        const QString sport = csdLower(sport_);
        for (const SessionTemplateModel& t : *state.valueOrNull()) {
            if (t.activity.toLower() != activity) continue;
            if (!sport.isEmpty() && t.sport.toLower() != sport) continue;
            kept.push_back(t);
        }
        if (kept.empty()) {
            gridState_ = QStringLiteral("empty");
            auto* box = new CsdNoteBox(w);
            box->setObjectName(QStringLiteral("noTemplates"));
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(14, 12, 14, 12);
            h->setSpacing(10);
            h->addWidget(new KvIconView(KvIcon::material(0xea76), 18, KvColor::inkMuted, box));
            auto* l = KvLabel::wrapping(QStringLiteral("No templates match this activity and sport."),
                                        KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, box);
            l->setReadableOn(KvColor::background);
            h->addWidget(l, 1);
            v->addWidget(box);
        } else {
            gridState_ = QStringLiteral("cards");
            auto* cards = new QWidget(w);
            auto* flow = new KvFlowLayout(cards, 8, 8);
            flow->setStartAligned(true);
            flow->setContentsMargins(0, 0, 0, 0);
            for (size_t i = 0; i < kept.size() && i < size_t(kMaxTemplateCards); ++i) {
                const SessionTemplateModel t = kept[i];
                auto* card = new CsdTemplateCard(t, chosen_ && chosen_->id == t.id, cards);
                connect(card, &KvButtonBase::tapped, this, [this, t] { tapTemplate(t); });
                flow->addWidget(card);
            }
            v->addWidget(cards);
        }
    }
    csdReplace(gridSlot_, gridContent_, w);
}

// ---- create -----------------------------------------------------------------------------------

QCoro::Task<void> MacOSCreateSessionDialog::validateAndCreate() {
    if (creating_) co_return;
    const QString name = nameText();
    const bool nameMissing = name.trimmed().isEmpty();
    if (nameMissing) {
        nameError_ = QStringLiteral("Session name is required");
        refreshName();
    }
    if (!sport_ || sport_->isEmpty()) {
        sportError_ = QStringLiteral("Please select a sport");
        rebuildSport();
        co_return;
    }
    if (nameMissing) co_return;
    setCreating(true);

    QPointer<MacOSCreateSessionDialog> self(this);
    ProviderContainer* c = &container_;
    KvNavigator& navigation = navigation_;
    const QString activity = activity_;
    const QString sport = *sport_;
    const DateTime date = date_;
    const std::optional<QString> teamId = sessionTeamId();
    const std::optional<SessionTemplateModel> templ = useTemplate_ ? chosen_ : std::nullopt;
    std::optional<QString> newId;
    QString failure;
    bool failed = false;
    try {
        CreateSessionState& state = c->notifier(createSessionStateProvider);
        state.setName(name);
        state.setActivity(activity);
        state.setSport(sport);
        state.setDate(date);
        const SessionModel record = c->read(createSessionStateProvider);
        const std::optional<QString> templateId = templ ? templ->id : std::nullopt;
        newId = co_await createSessionFrom(c, record, templateId, teamId);
        if (csdShown(self) && newId) {
            QPointer<QWidget> window(self->window());
            closeRouteOf(self->frame_, true);
            if (window) StandardSnackbarVariants::success(window, QStringLiteral("Session created successfully"));
            navigation.push(paths::sessionDetails(*newId));
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (failed) {
        csdLog(QStringLiteral("Error creating session: ") + failure);
        if (csdShown(self)) StandardSnackbarVariants::error(self, QStringLiteral("Error creating session"));
    }
    if (self) self->setCreating(false);
}

} // namespace kv
