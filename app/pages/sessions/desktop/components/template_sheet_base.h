#pragma once

#include "app/design_system/kv_widget.h"
#include "app/pages/sessions/desktop/components/template_form.h"

#include <QString>

namespace kv {

class KvScrollArea;

// What the template sheets hold alike: the name and description with their controllers, the
// public switch, CANCEL and the close button, the form in its scroll area. The name field takes
// the focus when the sheet is first shown; the height follows the width.
class TemplateSheetBase : public KvWidget {
    Q_OBJECT
public:
    BrutalistTextField* nameField() const { return nameField_; }
    BrutalistTextField* descriptionField() const { return descriptionField_; }
    BrutalistToggleRow* publicToggle() const { return publicToggle_; }
    KvButton* cancelButton() const { return cancelButton_; }
    KvCloseButton* closeButton() const { return closeButton_; }
    bool isPublic() const { return isPublic_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // The preferred width and the height for it.
    QSize sizeHint() const override;

protected:
    TemplateSheetBase(int preferredWidth, const QString& initialName, QWidget* parent);
    void showEvent(QShowEvent*) override;

    // Owned by the sheet, kept alive by a submit that outlasts it.
    TextController* nameController_;
    TextController* descriptionController_;
    bool isPublic_ = false;
    BrutalistTextField* nameField_ = nullptr;
    BrutalistTextField* descriptionField_ = nullptr;
    BrutalistToggleRow* publicToggle_ = nullptr;
    KvButton* cancelButton_ = nullptr;
    KvCloseButton* closeButton_ = nullptr;
    TemplateFormFooter actions_{};
    QWidget* form_ = nullptr;
    KvScrollArea* scroll_ = nullptr;

private:
    int preferredWidth_;
    bool focusedOnce_ = false;
};

} // namespace kv
