/*
 * Builds a scrolling editor for one set of metric thresholds and keeps it in step with the
 * provider that stores them. Provider notices reach stateChanged(), which picks the loading, error
 * or data view and, while nothing is edited, lets adopt() replace the working copy. Controls run
 * the other way: each edit replaces the whole working copy, sets hasChanges_ and calls sync(),
 * which redraws the controls from that copy. Save, revert, refresh and the discard question are
 * coroutines that hold the page through a QPointer and check it again after a wait before touching
 * it.
 */
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_focus_wheel_slider.h"
#include "app/pages/teams/components/threshold_settings_page.h"

#include "app/components/kv_close_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_status_view.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/thresholds/metric_thresholds_provider.h"
#include "app/models/load_management/metric_threshold_presets.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// This text is both the ageGroupPreset and label written into an edited set and the drop-down
// entry that sync() looks up, so both uses must share the one constant.
const QString kCustom = QStringLiteral("Custom");
// Material glyphs of the section headers and the revert button.
constexpr char32_t kThrSpeedGlyph = 0xe9e4, kThrTrendGlyph = 0xe8e5, kThrFlameGlyph = 0xef55, kThrFlashGlyph = 0xe3e7,
                   kThrRestoreGlyph = 0xe8b3;

// Rounds to one decimal by way of tenths: 6.944 becomes 69.44, then 69, then 6.9. Halves go away
// from zero.
double thrRound1(double v) { return std::round(v * 10) / 10; }

// The sports' own sets, which a team's stored thresholds may carry under their label.
const std::vector<const MetricThresholds*>& thrSportPresets() {
    // Filled on the first call and kept for the rest of the run. matchingSportPreset() hands these
    // pointers to its callers, and the order decides which sport wins if two sets carry equal
    // values.
    static const std::vector<const MetricThresholds*> sets{&soccerSeniorThresholds(), &rugbySeniorThresholds(),
                                                           &hockeySeniorThresholds(), &cricketSeniorThresholds(),
                                                           &netballSeniorThresholds()};
    return sets;
}

// A bordered surface card.
class ThresholdCard final : public KvWidget {
public:
    explicit ThresholdCard(std::optional<KvColor> tint = std::nullopt, QWidget* parent = nullptr) : KvWidget(parent), tint_(tint) {
        setObjectName(QStringLiteral("thresholdCard"));
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // Without a tint the card uses the plain surface and line colours. With one, both the fill
        // and the border are derived from the tint, as for the override card. Colours are resolved
        // on each paint, so no colour has to be refreshed here after a theme change.
        const QColor fill = tint_ ? mixColor(t.surface, t.color(*tint_), 0.14) : t.surface;
        p.setPen(QPen(tint_ ? withOpacity(t.color(*tint_), 0.6) : t.line, 1));
        p.setBrush(fill);
        // The half-pixel inset centres the one-pixel border on the pixel grid. On the bare
        // rectangle half of the stroke would fall outside the widget and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::optional<KvColor> tint_;
};

QVBoxLayout* thrCardLayout(QWidget* card) {
    // The builder is a temporary that ends with this statement, while callers go on adding widgets
    // to the column it returns.
    return KvFormBuilder(card, QMargins(16, 14, 16, 14), 10).column();
}

QWidget* thrHeader(KvIcon icon, const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    KvFormBuilder h(KvFormBuilder::rowLayout(row, {}, 8));
    h.add(new KvIconView(icon, 18, KvColor::accent, row));
    auto* label = new KvLabel(title, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, row);
    label->setReadableOn(KvColor::surface);
    // The stretch of 1 gives the title all the width that the icon leaves.
    h.add(label, 1);
    return row;
}

// A one-pixel line in the line token.
class ThresholdDivider final : public KvWidget {
public:
    explicit ThresholdDivider(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("thresholdDivider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};

// Not a coroutine itself: it builds the dialog at once and passes on the task of show(). The
// result is optional, and runRevert() takes a missing answer as a refusal.
QCoro::Task<std::optional<bool>> thrConfirmRevert(const QWidget* context) {
    auto* text = KvLabel::wrapping(QStringLiteral("This will remove the session-specific threshold override and use the team defaults instead."),
                                   KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Revert"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Revert to Team Defaults?"), KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("confirmRevertThresholds"));
    dialog->answerWithButtons();
    return dialog->show<bool>(context);
}

} // namespace

// ---- rules --------------------------------------------------------------------------------------

const std::vector<ThresholdSettingsPage::RowSpec>& ThresholdSettingsPage::rowSpecs() {
    using M = MetricThresholds;
    // The section text must equal a section name in buildData(), or the row is never built. The
    // label is the key for row(), so it must stay unique. Ranges are in the stored unit, and speed
    // rows leave the unit empty because show() receives the speed label. Only the first two rows
    // name a mode and a percentage; in the others both member pointers are null. sameValues() also
    // walks this table, so a new row here takes part in preset matching too.
    static const std::vector<RowSpec> rows{
        {"Speed Zones", "Sprint", &M::sprintThresholdMs, 3, 12, true, "", &M::sprintMode, &M::sprintPercentOfMax},
        {"Speed Zones", "High Speed Running", &M::hsrThresholdMs, 2, 10, true, "", &M::hsrMode, &M::hsrPercentOfMax},
        {"Speed Zones", "Jog / Run Boundary", &M::jogRunBoundaryMs, 1, 6, true, ""},
        {"Speed Zones", "Activity", &M::activityThresholdMs, 0.5, 5, true, ""},
        {"Acceleration / Deceleration", "High Acceleration", &M::highAccelMs2, 1, 6, false, "m/s²"},
        {"Acceleration / Deceleration", "High Deceleration", &M::highDecelMs2, 1, 6, false, "m/s²"},
        {"Acceleration / Deceleration", "Accel Zone 2 Boundary", &M::accelZone2Ms2, 1.5, 5, false, "m/s²"},
        {"Acceleration / Deceleration", "Accel Zone 3 Boundary", &M::accelZone3Ms2, 2, 6, false, "m/s²"},
        {"Metabolic", "HMLD Threshold", &M::hmldWkg, 15, 35, false, "W/kg"},
        {"Event Detection", "Power Play Velocity", &M::powerPlayVelocityMs, 2, 8, true, ""},
        {"Event Detection", "Power Play Acceleration", &M::powerPlayAccelMs2, 1, 5, false, "m/s²"},
        {"Event Detection", "Impact Deceleration", &M::impactDecelMs2, 1, 6, false, "m/s²"},
        {"Event Detection", "Impact G-Force", &M::impactThresholdG, 2, 10, false, "g"},
    };
    return rows;
}

ThresholdSettingsPage::SliderRange ThresholdSettingsPage::sliderRange(double min, double max, double factor) {
    // Whole slider steps stand for tenths of the displayed unit. For the Sprint row, 3 to 12 with
    // a factor of 3.6 gives 108 to 432, shown as 10.8 to 43.2; with a factor of 1 it gives 30 to
    // 120.
    return {int(std::lround(min * factor * 10)), int(std::lround(max * factor * 10))};
}

int ThresholdSettingsPage::sliderPosition(double stored, double min, double max, double factor) {
    const SliderRange r = sliderRange(min, max, factor);
    // A stored 7.0 with a factor of 3.6 lands on 252. A value outside the range is held at the
    // nearer end, which moves only the thumb and not the stored value.
    return std::clamp(int(std::lround(stored * factor * 10)), r.min, r.max);
}

// Reverses sliderPosition(), but on a grid of 0.1 in the stored unit. With a factor of 3.6,
// position 252 gives 25.2 / 3.6 = 7.0, while 250 gives 6.944 and is stored as 6.9, which the row
// then shows as 24.8. The factor must not be zero.
double ThresholdSettingsPage::storedFromSlider(int tenths, double factor) {
    double v = tenths / 10.0;
    if (factor != 1.0) v /= factor;
    return thrRound1(v);
}

// ---- row ----------------------------------------------------------------------------------------

ThresholdRowView::ThresholdRowView(const ThresholdSettingsPage::RowSpec& spec, QWidget* parent) : KvWidget(parent), spec_(spec) {
    setObjectName(QStringLiteral("thresholdRow"));
    setAccessibleName(QString::fromUtf8(spec.label));
    KvFormBuilder v(this, QMargins(0, 4, 0, 4), 6);
    label_ = new KvLabel(QString::fromUtf8(spec.label), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, this);
    label_->setReadableOn(KvColor::surface);
    value_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}), KvColor::accent, this);
    value_->setObjectName(QStringLiteral("thresholdValue"));
    value_->setReadableOn(KvColor::surface);
    v.row(-1, [&](KvFormBuilder& top) { top.add(label_, 1).add(value_); });
    // Rows without a mode skip this block, so their chips and note stay null. Code that uses those
    // three pointers has to test the mode or the pointer first, as show() and noteText() do.
    if (spec.mode) {
        fixed_ = new KvFilterChip(QStringLiteral("Fixed"), std::nullopt, true, this);
        percent_ = new KvFilterChip(QStringLiteral("% of Max"), std::nullopt, false, this);
        // A chip does not alter the row's own set. It sends a full copy with the mode changed, and
        // the row follows when the page answers through show(). The fixed value and the percentage
        // are both kept, so switching back restores the earlier number.
        const auto choose = [this](ThresholdMode mode) {
            MetricThresholds next = shown_;
            next.*(spec_.mode) = mode;
            emit changeRequested(next);
        };
        connect(fixed_, &KvFilterChip::tapped, this, [choose] { choose(ThresholdMode::fixed); });
        connect(percent_, &KvFilterChip::tapped, this, [choose] { choose(ThresholdMode::percentOfMax); });
        v.row(6, [&](KvFormBuilder& chips) { chips.add(fixed_).add(percent_).stretch(1); });
        note_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 11, .height = 1.4}), KvColor::inkMuted, this);
        note_->setReadableOn(KvColor::surface);
        v.add(note_);
    }
    slider_ = new KvFocusWheelSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(QString::fromUtf8(spec.label));
    // Strong focus accepts Tab and clicks but not the wheel, so scrolling the page across a slider
    // does not move the focus to it.
    slider_->setFocusPolicy(Qt::StrongFocus);
    v.add(slider_);
    // Reached when the user moves the slider, since show() blocks the signal during its own
    // updates. The new set starts from shown_, so the other rows' values travel with it unchanged.
    connect(slider_, &QSlider::valueChanged, this, [this](int tenths) {
        MetricThresholds next = shown_;
        // In percentage mode the position is in tenths of a percent and no speed factor applies:
        // 855 is stored as 85.5. The fixed threshold is left as it was.
        if (percentMode()) next.*(spec_.percent) = thrRound1(tenths / 10.0);
        else next.*(spec_.field) = ThresholdSettingsPage::storedFromSlider(tenths, factor_);
        emit changeRequested(next);
    });
}

// The null test has to come first, because reading through a null member pointer is undefined.
// Rows without a mode therefore count as fixed.
bool ThresholdRowView::percentMode() const { return spec_.mode && shown_.*(spec_.mode) == ThresholdMode::percentOfMax; }

// Redraws the row from a full set and remembers that set as the base for the next edit. shown_ and
// factor_ are assigned first because percentMode() and the slider handler read them.
void ThresholdRowView::show(const MetricThresholds& t, double speedFactor, const QString& speedLabel) {
    shown_ = t;
    // Other rows always use 1, so their slider counts tenths of the stored unit: High Acceleration
    // runs from 10 to 60.
    factor_ = spec_.speed ? speedFactor : 1.0;
    // Without this block setRange() and setValue() could emit valueChanged, which would come back
    // to the page as an edit, turn the set into "Custom" and mark it unsaved merely by being
    // displayed.
    const QSignalBlocker block(slider_);
    if (percentMode()) {
        // 300 to 1000 means 30.0 to 100.0 percent, in the same tenths as the fixed mode.
        slider_->setRange(300, 1000);
        slider_->setValue(std::clamp(int(std::lround(t.*(spec_.percent) * 10)), 300, 1000));
        value_->setText(toStringAsFixed(t.*(spec_.percent), 1) + QStringLiteral(" %"));
    } else {
        const auto r = ThresholdSettingsPage::sliderRange(spec_.min, spec_.max, factor_);
        // The range is set before the value because QSlider cuts a value to the range it has at
        // that moment. In the other order, a switch from percentage to fixed mode or a new speed
        // unit could misplace the thumb.
        slider_->setRange(r.min, r.max);
        slider_->setValue(ThresholdSettingsPage::sliderPosition(t.*(spec_.field), spec_.min, spec_.max, factor_));
        // The text is taken from the stored value and not from the thumb. A Sprint value of 13
        // with a factor of 1 reads 13.0 although its thumb rests at the upper end, 120.
        value_->setText(toStringAsFixed(t.*(spec_.field) * factor_, 1) + QLatin1Char(' ') +
                        (spec_.speed ? speedLabel : QString::fromUtf8(spec_.unit)));
    }
    slider_->setSingleStep(1);
    // Ten steps make one whole displayed unit, or one percent in percentage mode.
    slider_->setPageStep(10);
    if (spec_.mode) {
        fixed_->setSelected(!percentMode());
        percent_->setSelected(percentMode());
        note_->setVisible(percentMode());
        note_->setText(QStringLiteral("Calculated as ") + toStringAsFixed(t.*(spec_.percent), 0) +
                       QStringLiteral("% of each player's recorded max speed. Falls back to fixed value if no max speed on record."));
    }
}

QString ThresholdRowView::valueText() const { return value_->text(); }
// Visibility is asked relative to the row, so the note is still returned while the page itself is
// not on screen. It is empty for rows without a note and in fixed mode.
QString ThresholdRowView::noteText() const { return note_ && note_->isVisibleTo(this) ? note_->text() : QString(); }

void ThresholdRowView::styleSlider(const KvTokens& t) {
    slider_->setStyleSheet(DesktopStyling::sliderStyleSheet(t, t.accent));
}

// ---- page ---------------------------------------------------------------------------------------

ThresholdSettingsPage::ThresholdSettingsPage(ProviderContainer& container, std::optional<QString> teamId, std::optional<QString> sessionId,
                                             Saved onSaved, QWidget* parent)
    : KvWidget(parent), container_(container), teamId_(std::move(teamId)), sessionId_(std::move(sessionId)), onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("thresholdSettingsPage"));
    KvFormBuilder v(this);
    // The title strip: what is edited and the close control.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("thresholdHeader"));
    KvFormBuilder hh(KvFormBuilder::rowLayout(header, QMargins(16, 12, 12, 4), 8));
    title_ = new KvLabel(sessionId_ ? QStringLiteral("Session Thresholds") : QStringLiteral("Metric Thresholds"),
                         KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, header);
    title_->setObjectName(QStringLiteral("thresholdTitle"));
    title_->setReadableOn(KvColor::background);
    hh.add(title_, 1);
    close_ = new KvCloseButton(KvCloseButton::Look::brutalist, header);
    close_->setObjectName(QStringLiteral("thresholdClose"));
    connect(close_, &KvButtonBase::tapped, this, [this] { requestClose(); });
    hh.add(close_);
    v.add(header);
    stack_ = new QStackedWidget(this);
    v.add(stack_);
    loading_ = new KvStatusView(KvStatusView::loadingOptions());
    stack_->addWidget(loading_);

    // Created without a parent; the stack takes ownership when the widget is added. The loading
    // view and the data view are handed over in the same way.
    error_ = new QWidget;
    auto* e = new QVBoxLayout(error_);
    e->addStretch(1);
    auto* icon = new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 40, KvColor::red, error_);
    icon->setObjectName(QStringLiteral("thresholdErrorIcon"));
    e->addWidget(icon, 0, Qt::AlignHCenter);
    auto* failed = new KvLabel(QStringLiteral("Failed to load thresholds"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink,
                               error_);
    e->addWidget(failed, 0, Qt::AlignHCenter);
    retry_ = KvButton::textButton(QStringLiteral("Retry"), true, error_);
    // Passing false keeps unsaved edits, in contrast to the refresh key.
    connect(retry_, &KvButtonBase::tapped, this, [this] { refresh(false); });
    e->addWidget(retry_, 0, Qt::AlignHCenter);
    e->addStretch(1);
    stack_->addWidget(error_);

    data_ = buildData();
    stack_->addWidget(data_);
    // Must follow buildData(), which creates the drop-down and the rows styled here.
    styleControls();

    // The presence of a session id selects the provider for the whole life of the page.
    // stateChanged(), runRefresh() and the save and revert coroutines build the same key, and they
    // must go on doing so, or the page would watch one holder and write to another.
    if (sessionId_) {
        watch_ = container_.listen(sessionThresholdsProvider(SessionThresholdsKey{*sessionId_, teamId_}), [this](const auto&) { stateChanged(); });
    } else {
        watch_ = container_.listen(metricThresholdsProvider(teamId_.value_or(QString())), [this](const auto&) { stateChanged(); });
    }
    // A change of speed unit only redraws. The working copy stays in stored units, so switching
    // units neither alters a threshold nor counts as an edit.
    unitWatch_.push_back(container_.listen(speedUnitProvider, [this](const auto&) { sync(); }));
    // Takes in the state that the provider already has. It comes last because it uses the stack,
    // the rows and the drop-down.
    stateChanged();
}

// The callbacks capture this, so the subscriptions are closed before anything of the page is torn
// down.
ThresholdSettingsPage::~ThresholdSettingsPage() {
    watch_.close();
    for (auto& w : unitWatch_) w.close();
}

QWidget* ThresholdSettingsPage::buildData() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("thresholdContent"));
    KvFormBuilder v(content, QMargins(16, 16, 16, 16), 14);

    auto* presetCard = new ThresholdCard(std::nullopt, content);
    auto* pv = thrCardLayout(presetCard);
    auto* title = new KvLabel(QStringLiteral("Age Group Preset"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, presetCard);
    title->setReadableOn(KvColor::surface);
    pv->addWidget(title);
    auto* note = KvLabel::wrapping(QStringLiteral("Select a preset to auto-fill thresholds for the age group, or customize individual values below."),
                                   KvTheme::sansStyle({.fontSize = 12, .height = 1.4}), KvColor::inkMuted, presetCard);
    note->setReadableOn(KvColor::surface);
    pv->addWidget(note);
    preset_ = new QComboBox(presetCard);
    preset_->setObjectName(QStringLiteral("thresholdPreset"));
    preset_->setAccessibleName(QStringLiteral("Age Group Preset"));
    preset_->addItems(container_.read(ageGroupPresetNamesProvider));
    // Added after the named presets. sync() finds it by its text, both as the fallback entry and
    // as the place before which a sport's name is inserted.
    preset_->addItem(kCustom);
    preset_->setMinimumHeight(32);
    preset_->setFocusPolicy(Qt::StrongFocus);
    // activated fires only for a choice by the user. The setCurrentIndex() call in sync() does not
    // raise it, so showing a preset never applies it a second time.
    connect(preset_, &QComboBox::activated, this, [this](int index) { choosePreset(preset_->itemText(index)); });
    pv->addWidget(preset_, 0, Qt::AlignLeft);
    presetLabel_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}), KvColor::accent, presetCard);
    presetLabel_->setReadableOn(KvColor::surface);
    pv->addWidget(presetLabel_);
    v.add(presetCard);

    const struct {
        const char* name;
        KvIcon icon;
    } sections[] = {{"Speed Zones", KvIcon::material(kThrSpeedGlyph)},
                    {"Acceleration / Deceleration", KvIcon::material(kThrTrendGlyph)},
                    {"Metabolic", KvIcon::material(kThrFlameGlyph)},
                    {"Event Detection", KvIcon::material(kThrFlashGlyph)}};
    for (const auto& s : sections) {
        auto* card = new ThresholdCard(std::nullopt, content);
        auto* cv = thrCardLayout(card);
        cv->addWidget(thrHeader(s.icon, QString::fromUtf8(s.name), card));
        bool first = true;
        for (const RowSpec& spec : rowSpecs()) {
            // Picks this section's rows out of the shared table, so the order within a card is the
            // table's order.
            if (QLatin1String(spec.section) != QLatin1String(s.name)) continue;
            // The line goes before each row but the first, which leaves none at the card's top or
            // bottom.
            if (!first) cv->addWidget(new ThresholdDivider(card));
            first = false;
            auto* row = new ThresholdRowView(spec, card);
            connect(row, &ThresholdRowView::changeRequested, this, [this](const MetricThresholds& next) { change(next); });
            // These are plain pointers; the card is the parent and owner of the row.
            rows_.push_back(row);
            cv->addWidget(row);
        }
        v.add(card);
    }

    overrideCard_ = new ThresholdCard(KvColor::accent, content);
    overrideCard_->setObjectName(QStringLiteral("thresholdOverrideCard"));
    KvFormBuilder oh(KvFormBuilder::rowLayout(overrideCard_, QMargins(14, 10, 14, 10), -1));
    oh.add(new KvIconView(KvIcon::material(MaterialIcons::infoOutline), 18, KvColor::accent, overrideCard_));
    auto* overrideText = new KvLabel(QStringLiteral("Custom session override active"), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}),
                                     KvColor::ink, overrideCard_);
    oh.add(overrideText, 1);
    v.add(overrideCard_);

    reset_ = KvButton::secondary(QStringLiteral("Reset to Defaults"), {}, false, content);
    save_ = KvButton::primary(QStringLiteral("Save"), {}, false, content);
    connect(reset_, &KvButtonBase::tapped, this, [this] { resetToDefaults(); });
    // The coroutine is static and receives a guarded pointer, because the page may be deleted
    // while the save is still waiting.
    connect(save_, &KvButtonBase::tapped, this, [this] { spawn(runSave(QPointer<ThresholdSettingsPage>(this)), "ThresholdSettingsPage.save"); });
    v.row(10, [&](KvFormBuilder& buttons) { buttons.add(reset_, 1).add(save_, 1); });
    // In team mode there is no override to remove, so the button is not created and revertButton()
    // returns null.
    if (sessionId_) {
        revert_ = KvButton::secondary(QStringLiteral("Revert to Team Defaults"), KvIcon::material(kThrRestoreGlyph), false, content);
        connect(revert_, &KvButtonBase::tapped, this,
                [this] { spawn(runRevert(QPointer<ThresholdSettingsPage>(this)), "ThresholdSettingsPage.revert"); });
        v.add(revert_);
    }
    v.stretch(1);
    auto* scroll = new KvScrollArea(content);
    scroll->setObjectName(QStringLiteral("thresholdScroll"));
    // The caller gets the scroll area, not its content, so data_ is the widget that the stack
    // switches to.
    return scroll;
}

// Style sheets hold fixed colour values, unlike the painted parts that read the tokens as they
// draw. They have to be rebuilt on each theme change, which is why themeChanged() calls this.
void ThresholdSettingsPage::styleControls() {
    const KvTokens& t = tokens();
    preset_->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 10px;"
                                          " font-family: Barlow; font-size: 13px; min-width: 140px; }"
                                          "QComboBox:focus { border: 1px solid %4; }"
                                          "QComboBox::drop-down { border: none; width: 22px; }"
                                          "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                                          " selection-color: %5; }")
                               .arg(t.raised.name(), t.ink.name(), t.lineStrong.name(), t.accent.name(), t.onAccent().name()));
    for (ThresholdRowView* r : rows_) r->styleSlider(t);
}

void ThresholdSettingsPage::themeChanged() { styleControls(); }

void ThresholdSettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void ThresholdSettingsPage::stateChanged() {
    const AsyncValue<MetricThresholds> state =
        sessionId_ ? container_.read(sessionThresholdsProvider(SessionThresholdsKey{*sessionId_, teamId_}))
                   : container_.read(metricThresholdsProvider(teamId_.value_or(QString())));
    // An error counts only once loading has ended, so a retry shows the loading view instead of
    // the old failure.
    if (state.hasError() && !state.isLoading()) {
        shown_ = Shown::error;
        stack_->setCurrentWidget(error_);
        return;
    }
    if (state.isLoading() || !state.hasValue()) {
        shown_ = Shown::loading;
        stack_->setCurrentWidget(loading_);
        return;
    }
    shown_ = Shown::data;
    // While there are unsaved edits, a newly loaded set is not taken over; the edits stay on
    // screen. refresh(true) clears the flag beforehand so that the reloaded set gets through here.
    if (!hasChanges_) adopt(state.requireValue());
    sync();
    // The view is switched last, so the controls already carry the right values when they appear.
    stack_->setCurrentWidget(data_);
}

// Compares modes, percentages and the field of each row, but not ids, preset name or label. The
// percentages count even when both sets use fixed mode. The tolerance of 1e-6 absorbs
// floating-point noise and is far below the 0.1 steps of the sliders.
bool ThresholdSettingsPage::sameValues(const MetricThresholds& a, const MetricThresholds& b) {
    const auto same = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    if (a.sprintMode != b.sprintMode || a.hsrMode != b.hsrMode) return false;
    bool all = same(a.sprintPercentOfMax, b.sprintPercentOfMax) && same(a.hsrPercentOfMax, b.hsrPercentOfMax);
    for (const RowSpec& spec : rowSpecs()) all = all && same(a.*(spec.field), b.*(spec.field));
    return all;
}

std::optional<QString> ThresholdSettingsPage::matchingPreset(const MetricThresholds& t) {
    // The first match in the order of the names wins if two age groups carry equal values.
    for (const QString& name : MetricThresholdPresets::getAgeGroupNames()) {
        const std::optional<MetricThresholds> preset = MetricThresholdPresets::getPresetByAgeGroup(name);
        if (preset && sameValues(*preset, t)) return name;
    }
    return std::nullopt;
}

const MetricThresholds* ThresholdSettingsPage::matchingSportPreset(const MetricThresholds& t) {
    for (const MetricThresholds* set : thrSportPresets())
        if (sameValues(*set, t)) return set;
    return nullptr;
}

// Takes a loaded set as the working copy. Renaming it after a matching preset changes only what is
// displayed and does not set hasChanges_, so Save stays inactive.
void ThresholdSettingsPage::adopt(const MetricThresholds& loaded) {
    thresholds_ = loaded;
    // A set without a preset, or marked "Custom", that carries a preset's values shows as it.
    const QString stored = loaded.ageGroupPreset.value_or(QString());
    if (stored.isEmpty() || stored == kCustom) {
        if (const std::optional<QString> name = matchingPreset(loaded)) {
            thresholds_.ageGroupPreset = *name;
            thresholds_.label = MetricThresholdPresets::getPresetByAgeGroup(*name)->label;
        } else if (const MetricThresholds* sport = matchingSportPreset(loaded)) {
            thresholds_.ageGroupPreset.reset();
            thresholds_.label = sport->label;
        }
    }
    // From here on the team's age group may be applied, at most once per page, so a later reload
    // does not bring it back over the user's choice.
    if (autoScheduled_ || !teamId_) return;
    const AsyncValue<TeamModel> team = container_.read(teamProvider(*teamId_));
    // Leaves autoScheduled_ unset when the team has no value yet, so the next adopted state can
    // try again.
    if (!team.hasValue()) return;
    const QString ageGroup = team.requireValue().age_group.value_or(QString());
    if (ageGroup.isEmpty()) return;
    // Only a set without a preset takes the team's: a stored "Custom" or "Senior" set is kept.
    if (!stored.isEmpty()) return;
    if (!MetricThresholdPresets::getPresetByAgeGroup(ageGroup)) return;
    autoScheduled_ = true;
    QPointer<ThresholdSettingsPage> self(this);
    // Deferred to the event loop so that stateChanged(), which is still running, finishes first,
    // and so that a page under construction can become visible. choosePreset() then sets
    // hasChanges_: the suggested preset is an unsaved edit until Save.
    QTimer::singleShot(0, this, [self, ageGroup] {
        if (self && self->isVisible()) self->choosePreset(ageGroup);
    });
}

// The single place where the working copy is drawn. It may run as often as needed, because neither
// the rows nor the drop-down report these updates as edits.
void ThresholdSettingsPage::sync() {
    const SpeedUnit unit = container_.read(speedUnitProvider);
    QString presetName = thresholds_.ageGroupPreset.value_or(QString());
    // A set without an age group that carries a sport's own values shows under that sport's name.
    if (const MetricThresholds* sport = presetName.isEmpty() ? matchingSportPreset(thresholds_) : nullptr; sport && sport->label) {
        presetName = *sport->label;
        // A sport's name is inserted just before "Custom", and only if it is not in the list yet,
        // so repeated calls add no duplicates.
        if (preset_->findText(presetName) < 0) preset_->insertItem(preset_->findText(kCustom), presetName);
    }
    if (presetName.isEmpty()) presetName = kCustom;
    const int index = preset_->findText(presetName);
    // A preset name that the list does not hold is shown as "Custom"; the name in the working copy
    // stays as it is.
    preset_->setCurrentIndex(index >= 0 ? index : preset_->findText(kCustom));
    presetLabel_->setText(thresholds_.label.value_or(QString()));
    presetLabel_->setVisible(thresholds_.label.has_value());
    // Every row needs the new set, not only the one that changed. A row builds its next edit on
    // the copy it was last shown, so a row left behind would undo the edits made in the others.
    for (ThresholdRowView* r : rows_) r->show(thresholds_, factor(unit), label(unit));
    overrideCard_->setVisible(sessionId_ && thresholds_.sessionId.has_value());
    reset_->setActive(hasChanges_);
    save_->setActive(hasChanges_ && !saving_);
    save_->setBusy(saving_);
}

QString ThresholdSettingsPage::presetText() const { return preset_->currentText(); }
// Asked relative to the data view, so the result does not depend on whether the window is on
// screen.
QString ThresholdSettingsPage::presetLabel() const { return presetLabel_->isVisibleTo(data_) ? presetLabel_->text() : QString(); }
bool ThresholdSettingsPage::overrideCardShown() const { return overrideCard_->isVisibleTo(data_); }

ThresholdRowView* ThresholdSettingsPage::row(const QString& label) const {
    for (ThresholdRowView* r : rows_)
        if (QString::fromUtf8(r->spec().label) == label) return r;
    // An unknown label gives null, which valueText() turns into an empty string.
    return nullptr;
}

QString ThresholdSettingsPage::valueText(const QString& label) const {
    ThresholdRowView* r = row(label);
    return r ? r->valueText() : QString();
}

void ThresholdSettingsPage::change(const MetricThresholds& next) {
    // Whatever value was moved, the set loses its preset name, even if the new values happen to
    // equal a preset. Matching by value is done for loaded sets in adopt().
    thresholds_ = next.copyWith({.ageGroupPreset = kCustom, .label = kCustom});
    hasChanges_ = true;
    sync();
}

void ThresholdSettingsPage::choosePreset(const QString& name) {
    // "Custom" has no values of its own to apply. The redraw puts the drop-down back on the name
    // that fits the working copy, and no edit is recorded.
    if (name == kCustom) {
        sync();
        return;
    }
    std::optional<MetricThresholds> preset = MetricThresholdPresets::getPresetByAgeGroup(name);
    // Sport names are looked up only when no age group has this name, so an age group takes
    // precedence. A sport set without a label never matches.
    for (const MetricThresholds* sport : thrSportPresets())
        if (!preset && sport->label == name) preset = *sport;
    // An unknown name leaves the working copy and the unsaved flag untouched.
    if (!preset) return;
    preset->teamId = teamId_;
    thresholds_ = *preset;
    hasChanges_ = true;
    sync();
}

void ThresholdSettingsPage::resetToDefaults() {
    // These are the built-in defaults in session mode too. Going back to the team's own values is
    // the task of runRevert(). Nothing is stored until Save.
    MetricThresholds d = MetricThresholds::defaults();
    d.teamId = teamId_;
    d.ageGroupPreset = QStringLiteral("Senior");
    d.label = QStringLiteral("Senior / Adult");
    thresholds_ = d;
    hasChanges_ = true;
    sync();
}

void ThresholdSettingsPage::refresh(bool pulled) {
    // The flag is cleared before the reload starts, since stateChanged() would otherwise keep the
    // edited copy.
    if (pulled) hasChanges_ = false;
    spawn(runRefresh(QPointer<ThresholdSettingsPage>(this)), "ThresholdSettingsPage.refresh");
}

void ThresholdSettingsPage::requestClose() {
    if (!hasChanges_) {
        closeRouteOf(this);
        return;
    }
    // asking_ keeps a second discard dialog from opening when the close control or the dismiss
    // guard fires again while the first is still waiting for its answer.
    if (!asking_) spawn(runClose(QPointer<ThresholdSettingsPage>(this)), "ThresholdSettingsPage.close");
}

QCoro::Task<void> ThresholdSettingsPage::runClose(QPointer<ThresholdSettingsPage> self) {
    if (!self) co_return;
    self->asking_ = true;
    KvConfirmQuestion question{.title = QStringLiteral("Discard Changes?"),
                               .text = QStringLiteral("Your threshold changes have not been saved."),
                               .confirm = QStringLiteral("DISCARD"),
                               .objectName = QStringLiteral("confirmDiscardThresholds"),
                               .cancel = QStringLiteral("KEEP EDITING")};
    // Held in a local so that the desktop object stays alive while the question is open, even if
    // the page goes away.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(self->container_);
    const bool discard = co_await desktop->confirm(self, std::move(question));
    if (!self) co_return;
    self->asking_ = false;
    if (discard) closeRouteOf(self);
}

void ThresholdSettingsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Escape and a click beside the dialog ask before unsaved edits are dropped.
    if (OverlayRoute* route = OverlayRoute::of(this)) {
        QPointer<ThresholdSettingsPage> self(this);
        // Returning true lets the route close. With unsaved edits the guard refuses and starts the
        // page's own question, which closes the route later if the user discards. The route may
        // call it after the page is gone, hence the guarded pointer.
        route->setDismissGuard([self] {
            if (!self || !self->hasChanges_) return true;
            self->requestClose();
            return false;
        });
    }
}

void ThresholdSettingsPage::keyPressEvent(QKeyEvent* e) {
    // F5 stands for the pull to refresh.
    if (e->key() == Qt::Key_F5 && shown_ == Shown::data) {
        refresh(true);
        return;
    }
    KvWidget::keyPressEvent(e);
}

// The outcome is not handled here. It reaches the page through the provider subscription and
// stateChanged().
QCoro::Task<void> ThresholdSettingsPage::runRefresh(QPointer<ThresholdSettingsPage> self) {
    if (!self) co_return;
    ProviderContainer& c = self->container_;
    if (self->sessionId_) {
        auto run = c.notifier(sessionThresholdsProvider(SessionThresholdsKey{*self->sessionId_, self->teamId_})).refresh();
        co_await std::move(run);
    } else {
        auto run = c.notifier(metricThresholdsProvider(self->teamId_.value_or(QString()))).refresh();
        co_await std::move(run);
    }
}

QCoro::Task<void> ThresholdSettingsPage::runSave(QPointer<ThresholdSettingsPage> self) {
    // A second save while one is running, or a save with nothing edited or no data shown, ends
    // here without effect.
    if (!self || !self->hasChanges_ || self->saving_ || self->shown_ != Shown::data) co_return;
    self->saving_ = true;
    self->sync();
    ProviderContainer& c = self->container_;
    // A snapshot: what is sent and what onSaved_ later receives is the set as it stood when the
    // save began.
    MetricThresholds working = self->thresholds_;
    std::exception_ptr failure;
    try {
        if (self->sessionId_) {
            auto run = c.notifier(sessionThresholdsProvider(SessionThresholdsKey{*self->sessionId_, self->teamId_})).save(working);
            co_await std::move(run);
        } else {
            MetricThresholds team = working;
            team.teamId = self->teamId_;
            auto run = c.notifier(metricThresholdsProvider(self->teamId_.value_or(QString()))).save(team);
            co_await std::move(run);
        }
    } catch (...) {
        // The exception is kept and dealt with below, so that the check for a deleted page and the
        // reset of saving_ serve success and failure alike.
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->saving_ = false;
    if (failure) {
        // hasChanges_ is still set after a failure, so this redraw makes Save available again and
        // the edits can be sent once more.
        self->sync();
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to save thresholds: ") + friendlyMessage(failure));
        co_return;
    }
    // Cleared only after success. Until then a provider notice caused by the save cannot replace
    // the working copy in stateChanged().
    self->hasChanges_ = false;
    self->sync();
    if (self->onSaved_) self->onSaved_(working);
    closeRouteOf(self);
}

QCoro::Task<void> ThresholdSettingsPage::runRevert(QPointer<ThresholdSettingsPage> self) {
    if (!self || !self->sessionId_) co_return;
    const std::optional<bool> answer = co_await thrConfirmRevert(self);
    // The page may have gone while the dialog was open. A dialog closed without an answer counts
    // as a no.
    if (!self || !answer.value_or(false)) co_return;
    ProviderContainer& c = self->container_;
    std::exception_ptr failure;
    try {
        auto run = c.notifier(sessionThresholdsProvider(SessionThresholdsKey{*self->sessionId_, self->teamId_})).deleteOverride();
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to revert: ") + friendlyMessage(failure));
        co_return;
    }
    StandardSnackbarVariants::success(self, QStringLiteral("Reverted to team defaults"));
    // After a revert the page closes without the discard question, even if there were unsaved
    // edits, since the user has just confirmed giving up the override.
    closeRouteOf(self);
}

} // namespace kv
