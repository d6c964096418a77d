#pragma once

#include "app/design_system/kv_widget.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// (moc cannot read the pod record's header: the records are declared only.)
class PodModel;
class PodMatchResult;
struct PodPickerResult;

class KvButtonBase;
class KvFormField;
class KvLabel;
class KvButton;
class PodMatchFeedback;

// Asks which pod recorded a file: the coach types a pod number, matched against the known pods
// while typing. Closes with the matched pod, the typed text when no pod matches, or nothing.
class PodPickerDialog : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kMaxInputLength = 32;

    PodPickerDialog(std::vector<PodModel> pods, std::optional<QString> folderNameHint, QWidget* parent = nullptr);
    ~PodPickerDialog() override;

    // Opens the dialog modally over context (a click outside or Escape closes it with nothing).
    static QCoro::Task<std::optional<PodPickerResult>> show(const QWidget* context, std::vector<PodModel> pods,
                                                           std::optional<QString> folderNameHint = std::nullopt);

    // The feedback line's name of a pod: its name, else its serial, else its id, else "pod".
    static QString podLabel(const PodModel& pod);

    const PodMatchResult& currentMatch() const { return *match_; }
    QString trimmedInput() const;
    bool hasInput() const { return !trimmedInput().isEmpty(); }
    // Several pods match and none alone.
    bool isAmbiguous() const;
    bool canSubmit() const { return hasInput() && !isAmbiguous(); }
    // "Use this pod" when the match has a pod with an id, else "Continue".
    QString primaryLabel() const;
    // The feedback line's text; empty without input.
    QString feedbackText() const;

    KvFormField* field() const { return field_; }
    KvButton* primaryButton() const { return primary_; }
    KvButton* cancelButton() const { return cancel_; }

    // Closes with the match (or the typed text) unless the input is empty or ambiguous.
    void submit();

signals:
    // A result was chosen (the route closes with it).
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void onChanged(const QString& text);
    void refresh();

    std::vector<PodModel> pods_;
    QString text_; // the field's text as last typed
    std::unique_ptr<PodMatchResult> match_;
    KvFormField* field_;
    PodMatchFeedback* feedback_;
    KvButton* cancel_;
    KvButton* primary_;
};

} // namespace kv
