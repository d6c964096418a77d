/*
 * Builds a sheet that collects written assessment notes and hands them to a callback supplied by
 * the caller. show() wraps the constructor in a builder and passes it to present(). The
 * constructor fills the frame inherited from RtpSheetFrame with header, banner, body and confirm
 * button. Tapping a suggested note appends it to the same field the user types in, so
 * confirmPressed() has one text to check before it submits.
 */
#include "app/pages/return_to_play/sheets/rtp_clearance_sheet.h"
#include "app/utils/date_text.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The green-tinted circle with the large seal.
class RtpSealCircle : public KvWidget {
public:
    explicit RtpSealCircle(QWidget* parent) : KvWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green = tokens().green;
        // The seal's colour is computed against this same fill, so a change to the mix also
        // changes the background that readable() works from.
        const QColor fill = mixColor(tokens().background, green, 0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        paintKvIcon(p, QRectF(rect()), KvIcon::material(RtpIcons::verified), 36, tokens().readable(green, fill, 3.2));
    }
};

} // namespace

const QStringList& RTPClearanceSheet::commonNotes() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for the
    // constructor's loop and for callers of noteChip().
    static const QStringList notes = {QStringLiteral("Full range of motion restored"), QStringLiteral("Pain-free during all activities"),
                                      QStringLiteral("Strength symmetry achieved"),    QStringLiteral("Cleared for progression"),
                                      QStringLiteral("No functional limitations"),     QStringLiteral("Medical assessment complete")};
    return notes;
}

// The moment is passed in rather than read here, so the same input gives the same text whatever
// the clock says.
QString RTPClearanceSheet::dateText(const DateTime& now) { return formatDate(now, DateForm::shortForm); }

// Only the current stage is read from the progression, and it is copied at once, so the sheet
// holds no reference to the caller's object.
RTPClearanceSheet::RTPClearanceSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.75, parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("rtpClearanceSheet"));
    setAccessibleName(QStringLiteral("Grant Medical Clearance"));
    const RTPStage stage = progression.currentStage;
    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    hv->addWidget(new RtpSealCircle(header), 0, Qt::AlignHCenter);
    KvLabel* title = RtpSheetParts::title(QStringLiteral("Grant Medical Clearance"), header, KvColor::green);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hv->addWidget(title);
    hv->addWidget(RtpSheetParts::toneChip(rtpStageIcon(stage), QStringLiteral("Current: ") + rtpGuideline(stage, "name"), KvColor::accent, header),
                  0, Qt::AlignHCenter);
    setHeader(header);
    setBanner(RtpSheetParts::banner(RtpIcons::checkCircleOutline, QStringLiteral("Medical clearance enables progression to the next stage"),
                                    KvColor::green, this));
    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::smallLabel(QStringLiteral("Common Clearance Notes"), b));
    // Created before the chips but added to the layout after them, which puts the chips above the
    // caption and the field on screen.
    notes_ = new RtpTextField(
        {.hint = QStringLiteral("e.g., Player has completed full medical assessment. No pain during functional testing. Full range of motion "
                                "in affected area. Strength tests show 95% symmetry. Cleared for next stage progression."),
         .minLines = 6, .maxLines = 8}, b);
    // The same buttons go into two lists: this one has the QWidget* element type passed to wrap(),
    // while chips_ keeps them as KvButtonBase* for noteChip() and the focus chain.
    QList<QWidget*> chips;
    for (const QString& note : commonNotes()) {
        KvButtonBase* chip = RtpSheetParts::plusChip(note, KvColor::green, b);
        // The note is captured by value, and passing this as context ends the connection when the
        // sheet is destroyed.
        connect(chip, &KvButtonBase::tapped, this, [this, note] { notes_->appendLine(note); });
        chips_ << chip;
        chips << chip;
    }
    body()->addWidget(RtpSheetParts::wrap(chips, b));
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Medical Notes"), QStringLiteral("Document medical assessment and clearance criteria met"), b));
    notes_->setObjectName(QStringLiteral("rtpClearanceNotes"));
    notes_->editor()->setAccessibleName(QStringLiteral("Medical Notes"));
    body()->addWidget(notes_);
    body()->addSpacing(6);
    RtpTintBox* details = RtpSheetParts::infoBox(std::nullopt, RtpIcons::info, QStringLiteral("Clearance Details"), b);
    // The date is taken once, at construction, and does not change while the sheet stays open.
    RtpSheetParts::labelValueRow(QStringLiteral("Date"), dateText(Clock::instance().now()), details, RtpIcons::calendar);
    // This row and the status row are fixed texts; neither is derived from the progression.
    RtpSheetParts::labelValueRow(QStringLiteral("Cleared By"), QStringLiteral("Medical Staff"), details, RtpIcons::person);
    RtpSheetParts::labelValueRow(QStringLiteral("Status"), QStringLiteral("Ready for Progression"), details, RtpIcons::document);
    body()->addWidget(details);
    RtpTintBox* after = RtpSheetParts::infoBox(KvColor::accent, RtpIcons::celebration, QStringLiteral("After Clearance"), b);
    for (const char* line : {"Player can progress to next recovery stage", "Medical approval documented in timeline",
                             "Clearance status visible to all coaches"})
        RtpSheetParts::iconRow(RtpIcons::check, QString::fromUtf8(line), KvColor::accent, after);
    body()->addWidget(after);
    body()->addStretch(1);
    setConfirmButton(new RtpActionButton(QStringLiteral("Grant Clearance"), RtpIcons::verified, KvColor::green),
                     QStringLiteral("Granting Clearance..."));
    // The chain is assembled from chips_ each time the function runs, with the chips ahead of the
    // editor to match their order in the body.
    setFocusOrder(notes_->editor(), [this] {
        QList<QWidget*> chain;
        for (KvButtonBase* c : chips_) chain << c;
        chain << notes_->editor();
        return chain;
    });
}

QCoro::Task<void> RTPClearanceSheet::show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm) {
    // Progression and callback are captured by value, so the builder does not depend on the
    // caller's references when it runs.
    std::function<QWidget*()> build = [progression, onConfirm] { return new RTPClearanceSheet(progression, onConfirm); };
    return present(context, std::move(build));
}

// Compares accessible names exactly, including case, and returns nullptr when no chip matches, so
// callers have to check the result.
KvButtonBase* RTPClearanceSheet::noteChip(const QString& note) const {
    for (KvButtonBase* c : chips_)
        if (c->accessibleName() == note) return c;
    return nullptr;
}

void RTPClearanceSheet::confirmPressed() {
    // Trimming makes a field of only spaces or line breaks count as empty, and it is the trimmed
    // text that gets submitted: "  Cleared " becomes "Cleared".
    const QString text = notes_->text().trimmed();
    if (text.isEmpty()) {
        StandardSnackbarVariants::warning(this, QStringLiteral("Please add medical clearance notes"));
        return;
    }
    // The lambda owns copies of the callback and the text and does not capture this, so running it
    // needs no member of the sheet.
    submit([onConfirm = onConfirm_, text] { return onConfirm(text); });
}

} // namespace kv
