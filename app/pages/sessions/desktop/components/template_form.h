#pragma once
// The form the template sheets share: the header with its close button, the name and description
// fields, the public switch, the footer with CANCEL and the main action, the round of Tab stops
// and the signed-in check before a submit.

#include "app/design_system/kv_icon.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kv {

class KvCloseButton;
class KvButton;
class BrutalistTextField;
class BrutalistToggleRow;
class KvFormBuilder;
class KvScrollArea;
class ProviderContainer;
class TextController;

// The sheets' side padding.
inline constexpr int kTemplateFormPad = 20;

// The top of a sheet: the icon on its tile, the title (objectName "<prefix>Title") and subtitle,
// and the close button at the right; `top` is the space above.
QWidget* templateFormHeader(QWidget* sheet, const QString& prefix, KvIcon icon, const QString& title, const QString& subtitle, int top,
                            KvCloseButton*& close);

struct TemplateFormTexts {
    BrutalistTextField* name;
    BrutalistTextField* description;
};
// TEMPLATE NAME (validated; Enter submits) and the optional three-line DESCRIPTION.
TemplateFormTexts addTemplateTextFields(KvFormBuilder& form, TextController* name, TextController* description, const QString& nameHint,
                                        const QString& descriptionHint, std::optional<QColor> nameErrorColor,
                                        std::function<void()> submit);
// MAKE TEMPLATE PUBLIC, kept in isPublic.
BrutalistToggleRow* addTemplatePublicToggle(KvFormBuilder& form, bool& isPublic);

struct TemplateFormFooter {
    QWidget* footer;
    KvButton* cancel;
    KvButton* primary;
};
// A rule and, under it, CANCEL (a third) and the main action (two thirds).
TemplateFormFooter templateFormFooter(QWidget* sheet, const QString& objectName, const QString& primaryLabel, KvIcon primaryIcon);
// The footer while a submit runs: the main action loading under its label, both inactive.
void setTemplateFormBusy(const TemplateFormFooter& footer, bool busy, const QString& label);

// Moves the focus round the stops (those shown, enabled and reached by Tab), scrolling a stop of
// the form into view; sameStop tells a focused widget that stands for a stop. False when there is
// no stop.
bool templateFormFocusStep(const QList<QWidget*>& stops, bool next, QWidget* form, KvScrollArea* scroll,
                           const std::function<bool(QWidget* focused, QWidget* stop)>& sameStop = {});
// Focuses the field once the sheet is first shown.
void focusTemplateFormField(BrutalistTextField* field);
// The signed-in user's id, or empty after telling the sheet that no one is signed in.
QString templateFormUserId(QWidget* sheet, ProviderContainer* container);
// Whether the sheet's route (or the sheet, without one) still shows.
bool templateFormShown(const QWidget* sheet);

} // namespace kv
