#pragma once
// Registers a pod by hand: name, optional serial (checked against the registered ones) and
// firmware, GPS module type and initial status. A modal dialog that a click outside leaves open.

#include "app/pages/pods/components/pod_serial_form.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

namespace kv {

class KvDropdownField;
class KvFormField;
class KvButton;
class TextController;

class MacOSAddPodDialog : public PodSerialForm {
    Q_OBJECT
public:
    MacOSAddPodDialog(ProviderContainer& container, QWidget* messageContext, QWidget* parent = nullptr);
    ~MacOSAddPodDialog() override;

    // Opens the dialog over context; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, ProviderContainer& container);

    static const QStringList& statusOptions();
    // The status dot's colour: green, grey or orange.
    static QColor statusColor(const QString& status);

    QString status() const { return status_; }
    std::optional<QString> gpsModuleType() const { return gpsModule_; }
    std::optional<QString> nameError() const { return nameError_; }
    bool isSubmitting() const { return submitting_; }
    KvButton* addButton() const { return add_; }

    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent*) override;
    QCoro::Task<std::optional<QString>> serialProblem(QString serial) override;

private:
    void validateName();
    void setSubmitting(bool submitting);

    QPointer<QWidget> messageContext_;
    QString status_ = QStringLiteral("active");
    std::optional<QString> gpsModule_;
    std::optional<QString> nameError_;
    bool submitting_ = false;
    KvButton* add_;
};

} // namespace kv
