#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QDate>

namespace kv {

class KvFormField;
class KvLabel;
class KvButton;

// The date-of-birth box: a calendar icon and the date, or the placeholder.
// Its title() is the text shown.
KvTileButton* dateOfBirthBox(QWidget* parent = nullptr);
void showDateOfBirth(KvTileButton* box, const QString& text);

// "/profile/edit": name, surname, date of birth and contact number of the signed-in user. Only
// the fields touched in this visit are saved.
class EditProfilePage : public KvWidget {
    Q_OBJECT
public:
    explicit EditProfilePage(ProviderContainer& container, QWidget* parent = nullptr);
    ~EditProfilePage() override;

    KvFormField* nameField() const { return name_; }
    KvFormField* surnameField() const { return surname_; }
    KvFormField* contactField() const { return contact_; }
    KvTileButton* dateBox() const { return date_; }
    KvButton* updateButton() const { return update_; }
    QString dateText() const { return dateText_; }

    // The shown form of a date text: "yyyy-MM-dd" when it parses as a date, else the text.
    static QString shownDate(const QString& text);
    // The picker's first date: the text's date when it parses and is not after now, else
    // 7,300 days before now.
    static QDate pickerInitialDate(const QString& text, const QDateTime& now);
    // Applies a date chosen in the picker.
    void chooseDate(QDate date);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QCoro::Task<void> pickDate();
    QCoro::Task<void> submit();
    void syncBusy();

    ProviderContainer& container_;
    QString dateText_;
    bool seeded_ = false;
    KvFormField* name_;
    KvFormField* surname_;
    KvFormField* contact_;
    KvTileButton* date_;
    KvButton* update_;
    ProviderSubscription loadingWatch_;
};

} // namespace kv
