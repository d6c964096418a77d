/*
 * Gives a sheet its text controllers and preferred size, takes its height from its layout, and
 * focuses the name field on the first show.
 */
#include "app/pages/sessions/desktop/components/template_sheet_base.h"

#include "app/components/text_controller.h"

#include <QLayout>

namespace kv {

TemplateSheetBase::TemplateSheetBase(int preferredWidth, const QString& initialName, QWidget* parent)
    : KvWidget(parent), nameController_(new TextController(initialName, this)), descriptionController_(new TextController(QString(), this)),
      preferredWidth_(preferredWidth) {}

// The subclass must have installed its layout before a size is asked for.
int TemplateSheetBase::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

QSize TemplateSheetBase::sizeHint() const { return QSize(preferredWidth_, heightForWidth(preferredWidth_)); }

void TemplateSheetBase::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    focusTemplateFormField(nameField_);
}

} // namespace kv
