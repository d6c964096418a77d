/*
 * Collects a free-text note for a plan and hands it, trimmed, to a callback. The constructor fills
 * the base frame from top to bottom: header, body rows, then the confirm button. A template tap
 * appends to the same editor the user types in, so confirmPressed has one string to read. The
 * frame's submit then runs the callback, keeps the button busy meanwhile, and closes the sheet on
 * success or shows the error on failure.
 */
#include "app/pages/return_to_play/sheets/rtp_note_sheet.h"
#include "app/utils/date_text.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

const QStringList& RTPNoteSheet::templates() {
    static const QStringList texts = {QStringLiteral("Pain free today"),         QStringLiteral("Increased load tolerance"),
                                      QStringLiteral("Full range of motion"),    QStringLiteral("Completed all exercises"),
                                      QStringLiteral("Minor discomfort reported"), QStringLiteral("Progressing well")};
    return texts;
}

// The name is trimmed for the test as well as for the join, so a name of nothing but spaces counts
// as missing and leaves no stray separator before the time.
QString RTPNoteSheet::attributionText(const QString& authorName, const DateTime& now) {
    const QString when = formatDateTime(now, DateForm::shortForm);
    return authorName.trimmed().isEmpty() ? when : authorName.trimmed() + QStringLiteral(" • ") + when;
}

RTPNoteSheet::RTPNoteSheet(const ReturnToPlayProgression& progression, QString authorName, RtpTextConfirm onConfirm, QWidget* parent)
    : RtpSheetFrame(0.75, parent), onConfirm_(std::move(onConfirm)), authorName_(std::move(authorName)) {
    setObjectName(QStringLiteral("rtpNoteSheet"));
    setAccessibleName(QStringLiteral("Add Note"));
    const RTPStage stage = progression.currentStage;
    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    hv->addWidget(RtpSheetParts::title(QStringLiteral("Add Note"), header));
    hv->addWidget(RtpSheetParts::toneChip(rtpStageIcon(stage), QStringLiteral("Current: ") + rtpGuideline(stage, "name"), rtpStageColor(stage), header),
                  0, Qt::AlignLeft);
    setHeader(header);
    QWidget* b = bodyWidget();
    body()->addWidget(RtpSheetParts::smallLabel(QStringLiteral("Quick Templates"), b));
    // Created before the chips but added to the layout after them: the order of addWidget calls,
    // not of creation, puts the chips above the field.
    note_ = new RtpTextField({.hint = QStringLiteral("e.g., Player reported slight discomfort in left knee during warmup. Reduced intensity "
                                                     "for today's session."),
                              .minLines = 6, .maxLines = 8}, b);
    QList<QWidget*> chips;
    for (const QString& text : templates()) {
        KvButtonBase* chip = RtpSheetParts::plusChip(text, KvColor::accent, b);
        // Tapping two chips on an empty note gives two lines. Tapping the same chip twice adds its
        // line twice, as nothing filters duplicates.
        connect(chip, &KvButtonBase::tapped, this, [this, text] { note_->appendLine(text); });
        // chips_ serves the lookup by text and the focus order; the local list exists because wrap
        // takes plain widgets.
        chips_ << chip;
        chips << chip;
    }
    body()->addWidget(RtpSheetParts::wrap(chips, b));
    body()->addWidget(RtpSheetParts::caption(QStringLiteral("Note Details"), QStringLiteral("Record observations, updates, or concerns"), b));
    note_->setObjectName(QStringLiteral("rtpNoteText"));
    note_->editor()->setAccessibleName(QStringLiteral("Note Details"));
    body()->addWidget(note_);
    body()->addSpacing(6);
    auto* who = new RtpTintBox(std::nullopt, KvColor::surface, b);
    who->setBorder(true);
    auto* row = new QHBoxLayout(who);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new RtpIcon(RtpIcons::personOutline, 20, KvColor::inkMuted, who), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* lead = new KvLabel(QStringLiteral("Note will be attributed to:"), KvTheme::sans(12, 400, {}, 1.3), KvColor::inkMuted, who);
    who->keepReadable(lead, KvColor::inkMuted);
    texts->addWidget(lead);
    // This time is provisional: showEvent replaces it when the sheet appears.
    attribution_ = new KvLabel(attributionText(authorName_, Clock::instance().now()), KvTheme::sans(13, 600, {}, 1.3), KvColor::ink, who);
    attribution_->setObjectName(QStringLiteral("rtpNoteAttribution"));
    who->keepReadable(attribution_, KvColor::ink);
    texts->addWidget(attribution_);
    row->addLayout(texts, 1);
    body()->addWidget(who);
    body()->addWidget(RtpSheetParts::banner(RtpIcons::info, QStringLiteral("Notes are visible to all coaches and create a detailed recovery timeline"),
                                            KvColor::accent, b));
    body()->addStretch(1);
    setConfirmButton(new RtpActionButton(QStringLiteral("Add Note"), RtpIcons::noteAdd, KvColor::accent), QStringLiteral("Adding Note..."));
    // The editor gets the first focus although the chips come before it in the chain, so typing
    // can start at once and Shift+Tab leads back to the last chip.
    setFocusOrder(note_->editor(), [this] {
        QList<QWidget*> chain;
        for (KvButtonBase* c : chips_) chain << c;
        chain << note_->editor();
        return chain;
    });
}

QCoro::Task<void> RTPNoteSheet::show(const QWidget* context, const ReturnToPlayProgression& progression, QString authorName,
                                     RtpTextConfirm onConfirm) {
    // The builder holds copies of the plan, name and callback, so it does not depend on the
    // caller's references when it runs.
    std::function<QWidget*()> build = [progression, authorName, onConfirm] { return new RTPNoteSheet(progression, authorName, onConfirm); };
    return present(context, std::move(build));
}

// Matches the accessible name, which plusChip sets to the chip's text. The comparison is exact and
// case-sensitive; an unknown text gives null.
KvButtonBase* RTPNoteSheet::templateChip(const QString& text) const {
    for (KvButtonBase* c : chips_)
        if (c->accessibleName() == text) return c;
    return nullptr;
}

QString RTPNoteSheet::shownAttribution() const { return attribution_->text(); }

void RTPNoteSheet::showEvent(QShowEvent* e) {
    // The time is renewed at each show event and does not advance while the sheet stays open.
    attribution_->setText(attributionText(authorName_, Clock::instance().now()));
    RtpSheetFrame::showEvent(e);
}

void RTPNoteSheet::confirmPressed() {
    const QString text = note_->text().trimmed();
    // A note of only whitespace is empty after trimming; the sheet then stays open and the
    // callback is not run.
    if (text.isEmpty()) {
        StandardSnackbarVariants::warning(this, QStringLiteral("Please add a note"));
        return;
    }
    // The lambda carries its own callback and text instead of this, so the pending call survives
    // the sheet's destruction.
    submit([onConfirm = onConfirm_, text] { return onConfirm(text); });
}

} // namespace kv
