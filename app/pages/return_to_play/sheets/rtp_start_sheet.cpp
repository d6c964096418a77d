/*
 * Builds the form that starts a return-to-play plan and hands its values to the callback given at
 * construction. The constructor lays out the fields and routes their signals: injury text and chip
 * taps meet in followType, each date change goes through setDate, and the confirm button reaches
 * confirmPressed. That method validates, then passes trimmed text and an optional local date to
 * submit. Error messages stay away until the first confirm press, because validating_ gates
 * revalidation on edits. The date picker runs as a coroutine that may outlast the sheet, so it
 * holds the sheet only through a QPointer.
 */
#include "app/components/kv_button.h"
#include "app/utils/date_text.h"
#include "app/pages/return_to_play/sheets/rtp_start_sheet.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// Microseconds in one second; pickerDates multiplies second counts by it to get the microseconds
// that Duration takes.
constexpr int64_t kRtpStartSecond = 1'000'000;

// Converts to local time before taking the day, so the result is the user's calendar day: 23:30
// UTC seen at UTC+2 is already the next date.
QDate rtpLocalDate(const DateTime& t) {
    const DateTime local = t.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

// The tappable box of the expected return date: an icon and the date or its hint; a set date is
// its selected state (accent border, icon and stronger text).
KvTileButton* rtpDateBox(QWidget* parent) {
    auto* box = new KvTileButton({.fill = kvMix(KvColor::background, KvColor::surface, 0.5),
                                  .hoverFill = kvMix(KvColor::background, KvColor::surface, 1.0),
                                  .border = kvTone(KvColor::lineStrong),
                                  .selectedBorder = kvTone(KvColor::accent, 0.6),
                                  .radius = 8,
                                  .ringInset = 0.5,
                                  .paintsContent = false},
                                 parent);
    box->setAccessibleName(QStringLiteral("Expected Return Date"));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setSizeHint(QSize(300, 48));
    box->setMinimumSizeHint([](const KvTileButton&) { return QSize(120, 48); });
    // Reads the title and selected state that setDate puts on the box, so the painter needs no
    // date of its own and a repaint shows the current state.
    box->setPainter([](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const bool set = w.isSelected();
        paintKvIcon(p, QRectF(12, (w.height() - 20) / 2.0, 20, 20), KvIcon::material(RtpIcons::calendar), 20, set ? t.accent : t.inkMuted);
        TextStyle s = KvTheme::sans(14, set ? 600 : 400);
        s.color = t.readable(set ? t.ink : t.inkMuted, w.fillColor());
        const QSizeF size = KvText::measure(s, w.title(), KvText::kUnbounded, {.textScale = w.textScale()});
        // Text starts at 44, which is the 12 inset, the 20 icon and a gap of 12. The 48 kept free
        // on the right covers the 32 wide clear button and its margin of 8; a longer title is cut
        // with an ellipsis instead of running under the button.
        KvText::draw(p, QRectF(44, (w.height() - size.height()) / 2, w.width() - 44 - 48, size.height()), s, w.title(),
                     {.ellipsis = true, .textScale = w.textScale()});
    });
    return box;
}

// The clear button at the date box's right end.
KvButton* rtpClearButton(QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, {}, KvColor::inkMuted},
                            .hover = KvButtonColors{KvTone(KvColor::inkMuted).opacity(0.15), {}, KvColor::inkMuted},
                            .radius = 16,
                            .iconSize = 18},
                           QString(), KvIcon::material(RtpIcons::close), parent);
    b->setAccessibleName(QStringLiteral("Clear expected return date"));
    b->setFixedSize(32, 32);
    return b;
}

} // namespace

// The order matters: the constructor makes the chips in this order, and injuryChip and followType
// pair a label with its chip by index.
const QStringList& RTPStartSheet::commonInjuries() {
    static const QStringList injuries = {QStringLiteral("Hamstring Strain"), QStringLiteral("ACL Tear"),       QStringLiteral("Ankle Sprain"),
                                         QStringLiteral("Groin Strain"),     QStringLiteral("Concussion"),     QStringLiteral("MCL Sprain"),
                                         QStringLiteral("Achilles Injury"),  QStringLiteral("Quadriceps Strain")};
    return injuries;
}

// The values fill first, initial and last in declaration order. 2,592,000 seconds are 30 days of
// 86,400 seconds and 31,536,000 are 365; the time is added first and the local date taken
// afterwards.
RTPStartSheet::PickerDates RTPStartSheet::pickerDates(const DateTime& now) {
    return {rtpLocalDate(now), rtpLocalDate(now.add(Duration::fromMicroseconds(2'592'000 * kRtpStartSecond))),
            rtpLocalDate(now.add(Duration::fromMicroseconds(31'536'000 * kRtpStartSecond)))};
}

// Both ends are plain dates, so the time of day drops out: from 23:59 today to tomorrow is still
// 1. A date before today gives a negative number.
int RTPStartSheet::daysUntil(QDate date, const DateTime& now) { return int(rtpLocalDate(now).daysTo(date)); }

RTPStartSheet::RTPStartSheet(const QString& playerName, RtpStartConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.85, parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("rtpStartSheet"));
    setAccessibleName(QStringLiteral("Start RTP Progression"));
    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    hv->addWidget(RtpSheetParts::title(QStringLiteral("Start RTP Progression"), header));
    hv->addWidget(RtpSheetParts::toneChip(RtpIcons::person, playerName, KvColor::accent, header), 0, Qt::AlignLeft);
    setHeader(header);

    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Injury Type *"), QStringLiteral("Select or enter the type of injury"), b));
    type_ = new RtpTextField({.hint = QStringLiteral("e.g., Hamstring Strain, ACL Tear"), .maxLength = 60, .icon = RtpIcons::healing,
                              .iconColor = KvColor::red}, b);
    type_->setObjectName(QStringLiteral("rtpInjuryType"));
    type_->editor()->setAccessibleName(QStringLiteral("Injury Type"));
    // Typing can make or break an exact match with a chip, so the chips are synced on each change;
    // messages are refreshed only once a confirm has been tried.
    connect(type_, &RtpTextField::changed, this, [this] {
        followType();
        if (validating_) validate();
    });
    body()->addWidget(type_);
    body()->addWidget(RtpSheetParts::smallLabel(QStringLiteral("Common Injuries"), b));
    QList<QWidget*> chips;
    for (const QString& injury : commonInjuries()) {
        auto* chip = new KvFilterChip(injury, std::nullopt, false, b);
        connect(chip, &KvFilterChip::tapped, this, [this, injury] { selectCommonInjury(injury); });
        // chips_ keeps the typed pointers for lookups by index, while the local list holds the
        // same widgets in the type that wrap takes.
        chips_ << chip;
        chips << chip;
    }
    body()->addWidget(RtpSheetParts::wrap(chips, b));
    body()->addSpacing(4);
    body()->addWidget(new KvDivider(b));
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Injury Description *"), QStringLiteral("Provide additional details about the injury"), b));
    description_ = new RtpTextField(
        {.hint = QStringLiteral("e.g., Grade 2 strain occurred during sprint training. Player felt sudden pain in posterior thigh."),
         .minLines = 4, .maxLines = 5, .maxLength = 500}, b);
    description_->setObjectName(QStringLiteral("rtpInjuryDescription"));
    description_->editor()->setAccessibleName(QStringLiteral("Injury Description"));
    connect(description_, &RtpTextField::changed, this, [this] {
        if (validating_) validate();
    });
    body()->addWidget(description_);
    body()->addSpacing(4);
    body()->addWidget(new KvDivider(b));
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Expected Return Date"), QStringLiteral("Optional: Estimated date for return to play"), b));
    auto* box = rtpDateBox(b);
    dateBox_ = box;
    clear_ = rtpClearButton(box);
    clear_->hide();
    connect(dateBox_, &KvButtonBase::tapped, this, &RTPStartSheet::pickExpectedReturnDate);
    connect(clear_, &KvButtonBase::tapped, this, [this] { setDate(std::nullopt); });
    // The layout sits on the date box itself, so the clear button lies over the painted content;
    // the stretch pushes it to the right end.
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 8, 0);
    boxRow->addStretch(1);
    boxRow->addWidget(clear_, 0, Qt::AlignVCenter);
    body()->addWidget(dateBox_);
    auto* line = RtpSheetParts::banner(RtpIcons::info, QString(), KvColor::accent, b);
    recovery_ = line;
    recovery_->setObjectName(QStringLiteral("rtpRecoveryPeriod"));
    // The banner starts with an empty text, and setDate fills this label once there is a date.
    // This relies on the banner containing a KvLabel.
    recoveryText_ = line->findChild<KvLabel*>();
    body()->addWidget(recovery_);
    body()->addSpacing(4);
    RtpTintBox* initial = RtpSheetParts::infoBox(KvColor::red, RtpIcons::hospital, QStringLiteral("Initial Stage: Injured"), b);
    auto* text = KvLabel::wrapping(
        QStringLiteral("Player will start in the Injured stage with complete rest. Progress through stages as recovery allows."),
        KvTheme::sans(13, 400, {}, 1.35), KvColor::ink, initial);
    initial->keepReadable(text, KvColor::ink);
    // The cast holds only while infoBox gives its box a QVBoxLayout; changing that layout type
    // means changing this line too.
    static_cast<QVBoxLayout*>(initial->layout())->addWidget(text);
    body()->addWidget(initial);
    body()->addStretch(1);
    setConfirmButton(new RtpActionButton(QStringLiteral("Start RTP Progression"), RtpIcons::play, KvColor::accent), QStringLiteral("Starting RTP..."));
    // The chain follows the form from top to bottom: type, chips, description, date box, clear
    // button. A new control has to be added here as well.
    setFocusOrder(type_->editor(), [this] {
        QList<QWidget*> chain{type_->editor()};
        for (KvFilterChip* c : chips_) chain << c;
        chain << description_->editor() << dateBox_ << clear_;
        return chain;
    });
    // Brings the date part into its empty state by the same path as later changes. It has to come
    // after dateBox_, clear_ and recovery_ are created, because setDate uses all three.
    setDate(std::nullopt);
}

// The builder captures the name and callback by copy, so it does not depend on this call's
// parameters still existing when it runs.
QCoro::Task<void> RTPStartSheet::show(const QWidget* context, const QString& playerName, RtpStartConfirm onConfirm) {
    std::function<QWidget*()> build = [playerName, onConfirm] { return new RTPStartSheet(playerName, onConfirm); };
    return present(context, std::move(build));
}

// The match is exact and case-sensitive. An unknown label gives nullptr, and value() also gives
// nullptr should the index lie beyond the chips.
KvFilterChip* RTPStartSheet::injuryChip(const QString& label) const {
    const qsizetype at = commonInjuries().indexOf(label);
    return at < 0 ? nullptr : chips_.value(at);
}

// Compares the untrimmed text with each label, so "ACL Tear" selects its chip while "ACL tear" or
// a trailing space selects none. The labels differ, so at most one chip is selected.
void RTPStartSheet::followType() {
    const QString text = type_->text();
    for (qsizetype i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(text == commonInjuries()[i]);
}

// Syncs the chips and messages itself, so the outcome does not depend on whether setText emits
// changed.
void RTPStartSheet::selectCommonInjury(const QString& label) {
    type_->setText(label);
    followType();
    if (validating_) validate();
}

QString RTPStartSheet::dateText() const {
    return date_ ? formatDate(*date_, DateForm::shortForm)
                 : QStringLiteral("Select expected return date");
}

// Every change of date_ comes through here, which keeps the title, selected state, clear button
// and recovery line in agreement. An empty date brings back the hint and hides the last two.
void RTPStartSheet::setDate(std::optional<QDate> date) {
    date_ = date;
    // dateBox_ is declared as the base type but comes from rtpDateBox, which makes a KvTileButton,
    // so the cast is valid.
    static_cast<KvTileButton*>(dateBox_)->setTitle(dateText());
    static_cast<KvTileButton*>(dateBox_)->setSelected(date_.has_value());
    clear_->setVisible(date_.has_value());
    // Counted once, when the date is set: a date 30 days on reads "30 days recovery period".
    // Without a date the old text may stay, since the line is hidden.
    if (date_) recoveryText_->setText(QString::number(daysUntil(*date_, Clock::instance().now())) + QStringLiteral(" days recovery period"));
    recovery_->setVisible(date_.has_value());
}

void RTPStartSheet::pickExpectedReturnDate() { spawn(pick(QPointer<RTPStartSheet>(this)), "RTPStartSheet.pick"); }

// A static coroutine with the pointer taken by value: the copy lives in the coroutine's frame, so
// no member is reached through a sheet that has since been destroyed.
QCoro::Task<void> RTPStartSheet::pick(QPointer<RTPStartSheet> self) {
    const PickerDates dates = pickerDates(Clock::instance().now());
    auto picked = AdaptiveDatePicker::show(self.data(), dates.initial, dates.first, dates.last);
    const std::optional<QDate> date = co_await std::move(picked);
    // The sheet may have gone during the wait, so self is tested again. An empty result leaves the
    // present date as it was.
    if (self && date) self->setDate(*date);
}

// Sets both messages before deciding, so a form with two empty fields shows both errors at once.
// Text of spaces alone counts as empty, and a valid field has its old message cleared.
bool RTPStartSheet::validate() {
    const auto required = [](const QString& value, const QString& message) {
        return value.trimmed().isEmpty() ? std::optional<QString>(message) : std::nullopt;
    };
    type_->setMessage(required(type_->text(), QStringLiteral("Add an injury type")));
    description_->setMessage(required(description_->text(), QStringLiteral("Add an injury description")));
    return !type_->message() && !description_->message();
}

void RTPStartSheet::confirmPressed() {
    // Set before the check, so after a failed attempt each edit updates the messages. Focus then
    // goes to the first field in form order that has a message.
    validating_ = true;
    if (!validate()) {
        (type_->message() ? type_ : description_)->editor()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString type = type_->text().trimmed();
    const QString description = description_->text().trimmed();
    std::optional<DateTime> date;
    // The callback takes a DateTime, so the calendar date is rebuilt from its parts as a local
    // one; without a date it receives an empty optional.
    if (date_) date = DateTime::local(date_->year(), date_->month(), date_->day());
    // The callable owns copies of the callback and the values, so later edits in the form cannot
    // change what is sent.
    submit([onConfirm = onConfirm_, type, description, date] { return onConfirm(type, description, date); });
}

} // namespace kv
