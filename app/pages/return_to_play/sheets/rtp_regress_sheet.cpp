/*
 * Collects the reason for setting a plan back, showing the current and previous stage, the
 * previous stage's details and some fixed advice. Reason chips and typing feed one editor, whose
 * trimmed text confirmPressed passes to the frame's submit. The frame then runs the callback and
 * either closes the sheet or reports the failure and lets the user try again. The constructor
 * calls the frame's setters in screen order, because each of them appends to the same column.
 */
#include "app/pages/return_to_play/sheets/rtp_regress_sheet.h"

#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"

#include <QVBoxLayout>

namespace kv {

// The list is built on the first call and shared from then on. Its texts are also the keys that
// reasonChip looks up, so rewording one changes both the label and the lookup.
const QStringList& RTPRegressSheet::commonReasons() {
    static const QStringList reasons = {QStringLiteral("Pain during activity"),      QStringLiteral("Re-injury"),
                                        QStringLiteral("Increased swelling"),        QStringLiteral("Limited range of motion"),
                                        QStringLiteral("Medical recommendation"),    QStringLiteral("Failed progression criteria")};
    return reasons;
}

RTPRegressSheet::RTPRegressSheet(const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.75, parent), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("rtpRegressSheet"));
    setAccessibleName(QStringLiteral("Regress to Previous Stage"));
    const RTPStage current = progression.currentStage;
    const RTPStage previous = rtpPreviousStage(current);
    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(12);
    hv->addWidget(RtpSheetParts::title(QStringLiteral("Regress to Previous Stage"), header, KvColor::red));
    hv->addWidget(RtpSheetParts::stageMove(RtpSheetParts::stageChip(QStringLiteral("Current"), rtpGuideline(current, "name"), KvColor::red, header),
                                           RtpIcons::arrowBack, KvColor::red,
                                           RtpSheetParts::stageChip(QStringLiteral("Previous"), rtpGuideline(previous, "name"), KvColor::amber, header),
                                           header));
    setHeader(header);
    // Shown for any plan, and placed before the confirm button is set so that it lands between the
    // header and the scrolling body.
    setBanner(RtpSheetParts::banner(RtpIcons::warning,
                                    QStringLiteral("Regression indicates a setback in recovery. Document the reason carefully."), KvColor::red,
                                    this));
    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::smallLabel(QStringLiteral("Common Reasons"), b));
    // The editor exists before the chips that write to it, but joins the layout below them.
    reason_ = new RtpTextField({.hint = QStringLiteral("e.g., Player experienced pain during sprint drills. Re-injury suspected in same area."),
                                .minLines = 5, .maxLines = 6}, b);
    QList<QWidget*> chips;
    for (const QString& r : commonReasons()) {
        KvButtonBase* chip = RtpSheetParts::plusChip(r, KvColor::red, b);
        // Tapping "Re-injury" and then "Increased swelling" leaves those two lines in that order;
        // text already typed is kept above them.
        connect(chip, &KvButtonBase::tapped, this, [this, r] { reason_->appendLine(r); });
        chips_ << chip;
        chips << chip;
    }
    // wrap makes its new container the parent of the chips, while chips_ keeps pointers for lookup
    // and focus.
    body()->addWidget(RtpSheetParts::wrap(chips, b));
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Regression Reason"), QStringLiteral("Document the specific reason for regression"), b));
    reason_->setObjectName(QStringLiteral("rtpRegressReason"));
    reason_->editor()->setAccessibleName(QStringLiteral("Regression Reason"));
    body()->addWidget(reason_);
    body()->addSpacing(6);
    // No tone is passed, so the box takes the plain surface colour and its icon falls back to
    // accent. That sets it apart from the tinted recommendations below.
    RtpTintBox* details = RtpSheetParts::infoBox(std::nullopt, RtpIcons::info, QStringLiteral("Previous Stage Details"), b);
    RtpSheetParts::labelValueRow(QStringLiteral("Stage"), rtpGuideline(previous, "name"), details);
    RtpSheetParts::labelValueRow(QStringLiteral("Duration"), rtpGuideline(previous, "duration"), details);
    RtpSheetParts::labelValueRow(QStringLiteral("Target Load"), rtpTargetLoadText(previous), details);
    RtpSheetParts::labelValueRow(QStringLiteral("Description"), rtpGuideline(previous, "description"), details);
    body()->addWidget(details);
    RtpTintBox* advice = RtpSheetParts::infoBox(KvColor::accent, RtpIcons::lightbulb, QStringLiteral("Recommendations"), b);
    // The lines are plain char literals and need converting to QString; iconRow then appends each
    // to the box in list order.
    for (const char* line : {"Consult medical staff if pain persists", "Review and adjust load management plan",
                             "Monitor symptoms closely before progression"})
        RtpSheetParts::iconRow(RtpIcons::checkCircleOutline, QString::fromUtf8(line), KvColor::accent, advice);
    body()->addWidget(advice);
    // Takes up the spare height when the content is shorter than the sheet, which keeps the rows
    // together at the top.
    body()->addStretch(1);
    // Comes after the header and banner, since this call also puts the scroll area and footer into
    // the column.
    setConfirmButton(new RtpActionButton(QStringLiteral("Confirm Regression"), RtpIcons::arrowBack, KvColor::red), QStringLiteral("Regressing..."));
    // Tab order follows the screen, chips before editor, while the first argument sends the
    // initial focus straight to the editor.
    setFocusOrder(reason_->editor(), [this] {
        QList<QWidget*> chain;
        for (KvButtonBase* c : chips_) chain << c;
        chain << reason_->editor();
        return chain;
    });
}

QCoro::Task<void> RTPRegressSheet::show(const QWidget* context, const ReturnToPlayProgression& progression, RtpTextConfirm onConfirm) {
    // The plan is captured by value, so the builder keeps no reference to the caller's object.
    std::function<QWidget*()> build = [progression, onConfirm] { return new RTPRegressSheet(progression, onConfirm); };
    return present(context, std::move(build));
}

// Returns null when no chip has exactly this text as its accessible name.
KvButtonBase* RTPRegressSheet::reasonChip(const QString& reason) const {
    for (KvButtonBase* c : chips_)
        if (c->accessibleName() == reason) return c;
    return nullptr;
}

void RTPRegressSheet::confirmPressed() {
    const QString text = reason_->text().trimmed();
    // Blank input is refused with an error message, and the sheet stays open with its text
    // untouched.
    if (text.isEmpty()) {
        StandardSnackbarVariants::error(this, QStringLiteral("Please document the reason for regression"));
        return;
    }
    // Copies are captured so that the running call needs nothing from the sheet, which may be gone
    // before it ends.
    submit([onConfirm = onConfirm_, text] { return onConfirm(text); });
}

} // namespace kv
