/*
 * Asks for a pod number and matches it against the given pods at each change of the text.
 * onChanged() stores the text and the match, then refresh() derives the feedback line, the
 * button's label and whether it is active from those two. Enter in the field and the primary
 * button both go to submit(), which closes the route with a pod or with the typed text, while
 * Cancel closes it without a result.
 */
#include "app/components/pod_picker_dialog.h"

#include "app/components/pod_picker_result.h"
#include "app/models/pod_matcher.h"

#include "app/components/kv_form_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace kv {

// The line under the field: what the typed number matched.
class PodMatchFeedback : public KvWidget {
public:
    explicit PodMatchFeedback(QWidget* parent) : KvWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        icon_ = new KvIconView(KvIcon{}, 16, KvColor::inkMuted, this);
        text_ = KvLabel::wrapping(QString(), KvTheme::sans(12, 400), KvColor::inkMuted, this);
        row->addWidget(icon_, 0, Qt::AlignTop);
        row->addWidget(text_, 1);
        // Keeps the line's height when icon and text are hidden, so the buttons below do not jump
        // at the first typed character.
        setMinimumHeight(20);
    }

    // Nothing (an empty line 20 high) without input.
    void set(const PodMatchResult& match, bool hasInput) {
        if (!hasInput) {
            icon_->hide();
            text_->setText(QString());
            text_->hide();
            return;
        }
        icon_->show();
        text_->show();
        // A single match comes first, then two or more candidates as a warning. The last branch
        // also takes a lone candidate without a chosen pod, which isAmbiguous() does not block
        // either.
        if (match.pod) {
            icon_->setIcon(DesktopIcons::checkCircle());
            icon_->setColorRole(KvColor::accent);
            text_->setStyle(KvTheme::sans(13, 600));
            text_->setColorRole(KvColor::accent);
            text_->setText(QStringLiteral("Matched: ") + PodPickerDialog::podLabel(*match.pod));
        } else if (match.candidates.size() >= 2) {
            QStringList labels;
            for (const PodModel& p : match.candidates) labels << PodPickerDialog::podLabel(p);
            icon_->setIcon(DesktopIcons::warning());
            icon_->setColorRole(KvColor::red);
            text_->setStyle(KvTheme::sans(12, 400));
            text_->setColorRole(KvColor::red);
            text_->setText(QStringLiteral("Multiple pods match: ") + labels.join(QStringLiteral(", ")) +
                           QStringLiteral(". Be more specific."));
        } else {
            icon_->setIcon(DesktopIcons::info());
            icon_->setColorRole(KvColor::inkMuted);
            text_->setStyle(KvTheme::sans(12, 400));
            text_->setColorRole(KvColor::inkMuted);
            text_->setText(QStringLiteral("No existing pod matches — the file will import without a pod linked."));
        }
        text_->setReadableOn(KvColor::surface);
    }
    // isVisibleTo() asks whether the label is hidden within this widget, so the text can be read
    // before the dialog is on screen, when isVisible() would be false.
    QString text() const { return text_->isVisibleTo(this) ? text_->text() : QString(); }

private:
    KvIconView* icon_;
    KvLabel* text_;
};

// match_ starts as an empty result and is never null, which refresh() at the end of the
// constructor and the accessors rely on.
PodPickerDialog::PodPickerDialog(std::vector<PodModel> pods, std::optional<QString> folderNameHint, QWidget* parent)
    : KvWidget(parent), pods_(std::move(pods)), match_(std::make_unique<PodMatchResult>(PodMatchResult::empty())) {
    setAccessibleName(QStringLiteral("Which pod recorded this file?"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);

    auto* title = KvLabel::wrapping(QStringLiteral("Which pod recorded this file?"), KvTheme::sans(18, 700), KvColor::ink, this);
    column->addWidget(title);
    column->addSpacing(14);
    column->addWidget(KvLabel::wrapping(
        QStringLiteral("Pod number wasn't detected automatically. Enter the pod number this file was recorded on."),
        KvTheme::sans(14, 400), KvColor::ink, this));
    if (folderNameHint && !folderNameHint->isEmpty()) {
        column->addSpacing(8);
        auto* hint = KvLabel::wrapping(QStringLiteral("File location: ") + *folderNameHint, KvTheme::sans(12, 400),
                                       KvColor::inkMuted, this);
        hint->setReadableOn(KvColor::surface);
        column->addWidget(hint);
    }
    column->addSpacing(16);

    field_ = new KvFormField(QStringLiteral("Pod number"), {.hint = QStringLiteral("e.g. 3 or POD-03"),
                                                            .maxLength = kMaxInputLength,
                                                            .autofocus = true},
                             this);
    connect(field_, &KvFormField::changed, this, &PodPickerDialog::onChanged);
    // Enter is wired just when the field's editor is a QLineEdit; with another editor the button
    // remains the way to submit.
    if (auto* line = qobject_cast<QLineEdit*>(field_->editor()))
        connect(line, &QLineEdit::returnPressed, this, &PodPickerDialog::submit);
    column->addWidget(field_);
    column->addSpacing(8);
    feedback_ = new PodMatchFeedback(this);
    column->addWidget(feedback_);
    column->addSpacing(18);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    actions->addStretch(1);
    cancel_ = KvButton::secondary(QStringLiteral("Cancel"), KvIcon{}, false, this);
    // Closing without a value makes the caller of show() get an empty optional, unlike submit(),
    // which passes a result.
    connect(cancel_, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    primary_ = KvButton::primary(QStringLiteral("Continue"), KvIcon{}, false, this);
    connect(primary_, &KvButtonBase::tapped, this, &PodPickerDialog::submit);
    actions->addWidget(cancel_);
    actions->addWidget(primary_);
    column->addLayout(actions);

    setTabOrder(field_->editor(), cancel_);
    setTabOrder(cancel_, primary_);
    // Sets the first state, no feedback and an inactive button, and has to come after the feedback
    // line and the buttons are made.
    refresh();
}

// Defined here because the header just declares PodMatchResult, and the unique_ptr needs the full
// type to delete it.
PodPickerDialog::~PodPickerDialog() = default;

// One candidate is not ambiguous, nor are several beside a chosen pod. Two candidates and no pod
// are, and that blocks submit().
bool PodPickerDialog::isAmbiguous() const { return !match_->pod && match_->candidates.size() >= 2; }

QString PodPickerDialog::podLabel(const PodModel& pod) {
    // Takes the first value that is both set and not empty: an empty name with the serial "K7"
    // gives "K7". The pointers avoid copying the strings.
    for (const std::optional<QString>* v : {&pod.name, &pod.deviceSerial, &pod.id})
        if (*v && !(*v)->isEmpty()) return **v;
    return QStringLiteral("pod");
}

QString PodPickerDialog::trimmedInput() const { return text_.trimmed(); }

QString PodPickerDialog::primaryLabel() const {
    // The same test as in submit(), and the two must stay alike: "Use this pod" promises that the
    // result holds the pod. A matched pod without an id keeps "Continue" and sends the typed text.
    return match_->pod && match_->pod->id ? QStringLiteral("Use this pod") : QStringLiteral("Continue");
}

QString PodPickerDialog::feedbackText() const { return feedback_->text(); }

void PodPickerDialog::onChanged(const QString& text) {
    // Stored as typed, spaces included; trimming happens on reading. Both text_ and match_ must be
    // new before refresh(), which reads them together.
    text_ = text;
    *match_ = PodMatcher::match(text, pods_);
    refresh();
}

void PodPickerDialog::refresh() {
    feedback_->set(*match_, hasInput());
    primary_->setLabel(primaryLabel());
    primary_->setActive(canSubmit());
}

void PodPickerDialog::submit() {
    // Enter reaches this method even while the button is inactive, so the check is needed here
    // too. Input of spaces alone counts as empty.
    if (!canSubmit()) return;
    // One of the two fields is filled: the pod when it has an id, else the trimmed text.
    PodPickerResult result;
    if (match_->pod && match_->pod->id) result.pod = *match_->pod;
    else result.typedLabel = trimmedInput();
    // Emitted while the dialog is still open, so directly connected slots run before the route
    // closes.
    emit submitted();
    closeRouteOf(this, result);
}

void PodPickerDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, rect(), 12, tokens().surface, tokens().lineStrong);
}

QCoro::Task<std::optional<PodPickerResult>> PodPickerDialog::show(const QWidget* context, std::vector<PodModel> pods,
                                                                 std::optional<QString> folderNameHint) {
    // The dialog is made without a parent and handed to the route, and the two arguments are moved
    // on into it.
    auto* dialog = new PodPickerDialog(std::move(pods), std::move(folderNameHint));
    return showRoute<PodPickerResult>(context, formDialogRoute(dialog, 420, true));
}

} // namespace kv
