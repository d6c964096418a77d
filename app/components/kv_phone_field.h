#pragma once
// A labelled phone-number field: a country button (flag and dialling code, opening the country
// picker) and the national number, checked by that country's rules.

#include "app/design_system/kv_widget.h"
#include "app/utils/phone_input.h"

#include <QAbstractButton>
#include <optional>

class QLineEdit;

namespace kv {

class KvInputBox;
class KvLabel;

// The country button of a phone field.
class KvPhoneCountryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KvPhoneCountryButton(QWidget* parent = nullptr);
    void setCountry(const PhoneCountry& country);
    const PhoneCountry& country() const { return country_; }
    QString labelText() const; // flag (when the face has one) and "+27"
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PhoneCountry country_;
};

class KvPhoneField : public KvWidget {
    Q_OBJECT
public:
    inline static const QString kInvalidText = QStringLiteral("Enter a valid phone number");

    KvPhoneField(const QString& label, PhoneNumber initial, QWidget* parent = nullptr);

    // The country and the national significant number typed (digits; empty when none).
    PhoneNumber number() const;
    QString isoCode() const { return button_->country().isoCode; }
    QString nationalText() const;
    void setCountry(const QString& isoCode);
    void setNationalText(const QString& text);
    bool isEmpty() const;
    // Valid for the chosen country; an empty field counts as valid (the number is optional).
    bool isValid() const;
    // The shown error when the number is not valid, and returns the result.
    bool validate();
    std::optional<QString> shownError() const { return error_; }

    KvPhoneCountryButton* countryButton() const { return button_; }
    QLineEdit* editor() const { return line_; }

signals:
    void changed(const kv::PhoneNumber& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void themeChanged() override;

private:
    void edited(const QString& text);
    void pickCountry();
    void showError(std::optional<QString> error);

    KvLabel* caption_;
    KvInputBox* box_;
    KvPhoneCountryButton* button_;
    QLineEdit* line_;
    KvLabel* message_;
    std::optional<QString> error_;
};

} // namespace kv
