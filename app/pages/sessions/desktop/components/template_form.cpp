/*
 * Supplies the pieces from which a template form sheet is put together: header, text fields,
 * public toggle and button footer, plus helpers for its behaviour while open. The builders create
 * widgets under the given sheet or form, so Qt's parent ownership frees them, and hand back the
 * controls the caller has to connect. The footer struct returned by `templateFormFooter` is what
 * `setTemplateFormBusy` later takes to lock and unlock the buttons. The remaining functions move
 * the keyboard focus, fetch the user id and tell whether the sheet is still open.
 */
#include "app/pages/sessions/desktop/components/template_form.h"

#include "app/components/kv_close_button.h"
#include "app/components/brutalist_icon_tile.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/form_validators.h"
#include "platform/state/provider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The footer's rule above its buttons.
class TemplateFormRule : public KvWidget {
public:
    explicit TemplateFormRule(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Drawn along the footer's own top edge; the layout's top margin of 14 keeps the buttons
        // clear of it.
        KvPaint::hline(p, 0, width(), 0, KorvaneTheme::getBorderColor(this));
    }
};

BrutalistTextField* templateTextField(KvFormBuilder& form, TextController* text, BrutalistTextField::Options options, const QString& name,
                                      const QString& objectName) {
    auto* field = new BrutalistTextField(text, std::move(options), form.form());
    field->setObjectName(objectName);
    // The accessible name goes on the inner editor, as that is the widget that takes the keyboard
    // focus, while the object name stays on the field.
    field->editor()->setAccessibleName(name);
    return field;
}

} // namespace

// `close` is an output: it is overwritten with the new button, which is not connected to anything
// here. `prefix` keeps the object names of different sheets apart.
QWidget* templateFormHeader(QWidget* sheet, const QString& prefix, KvIcon icon, const QString& title, const QString& subtitle, int top,
                            KvCloseButton*& close) {
    auto* header = new QWidget(sheet);
    header->setObjectName(prefix + QStringLiteral("Header"));
    QHBoxLayout* row = KvFormBuilder::rowLayout(header, QMargins(kTemplateFormPad, top, kTemplateFormPad, 16), 12);
    row->addWidget(new BrutalistIconTile(icon, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new KvLabel(title, KvTheme::sans(16, 800, {}, 1.2, 1.2), KvColor::ink, header);
    titleLabel->setObjectName(prefix + QStringLiteral("Title"));
    texts->addWidget(titleLabel);
    auto* subtitleLabel = new KvLabel(subtitle, KvTheme::sans(12, 400, {}, 1.3), KvColor::inkMuted, header);
    subtitleLabel->setReadableOn(KvColor::surface);
    subtitleLabel->setEllipsis(true);
    texts->addWidget(subtitleLabel);
    // The stretch gives the texts the spare width and pushes the close button to the right edge.
    row->addLayout(texts, 1);
    close = new KvCloseButton(KvCloseButton::Look::brutalist, header);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// `submit` must hold a callable, since calling an empty `std::function` throws. It runs when the
// name field is submitted; the description, with its three lines, is not connected to it.
TemplateFormTexts addTemplateTextFields(KvFormBuilder& form, TextController* name, TextController* description, const QString& nameHint,
                                        const QString& descriptionHint, std::optional<QColor> nameErrorColor,
                                        std::function<void()> submit) {
    QWidget* owner = form.form();
    BrutalistTextField::Options nameOptions;
    nameOptions.hint = nameHint;
    nameOptions.validator = &FormValidators::templateNameValidator;
    nameOptions.errorColor = nameErrorColor;
    auto* nameLabel = new BrutalistSectionLabel(QStringLiteral("TEMPLATE NAME"), {}, owner);
    TemplateFormTexts out;
    out.name = templateTextField(form, name, nameOptions, QStringLiteral("TEMPLATE NAME"), QStringLiteral("templateName"));
    // The form is the context object, so the connection ends with it.
    QObject::connect(out.name, &BrutalistTextField::submitted, owner, [submit] { submit(); });
    form.field(nameLabel, out.name, 8).gap(16);
    BrutalistTextField::Options descriptionOptions;
    descriptionOptions.hint = descriptionHint;
    descriptionOptions.lines = 3;
    auto* descriptionLabel = new BrutalistSectionLabel(QStringLiteral("DESCRIPTION"), QStringLiteral("(OPTIONAL)"), owner);
    out.description = templateTextField(form, description, descriptionOptions, QStringLiteral("DESCRIPTION"), QStringLiteral("templateDescription"));
    form.field(descriptionLabel, out.description, 8);
    return out;
}

BrutalistToggleRow* addTemplatePublicToggle(KvFormBuilder& form, bool& isPublic) {
    auto* toggle = new BrutalistToggleRow(QStringLiteral("MAKE TEMPLATE PUBLIC"),
                                          QStringLiteral("Allow other coaches in your organization to use this template"), isPublic, form.form());
    // `isPublic` is captured by reference and written on each change, so the variable must outlive
    // the toggle. Handing the value back to the row keeps the two in agreement.
    QObject::connect(toggle, &BrutalistToggleRow::changed, toggle, [toggle, &isPublic](bool value) {
        isPublic = value;
        toggle->setValue(value);
    });
    form.add(toggle);
    return toggle;
}

TemplateFormFooter templateFormFooter(QWidget* sheet, const QString& objectName, const QString& primaryLabel, KvIcon primaryIcon) {
    auto* footer = new TemplateFormRule(sheet);
    footer->setObjectName(objectName);
    auto* cancel = KvButton::brutalistSecondary(QStringLiteral("CANCEL"), footer);
    auto* primary = KvButton::brutalistPrimary(primaryLabel, primaryIcon, footer);
    // Stretches of 1 and 2 make the primary button about twice as wide as cancel: of 312 inside
    // the margins, 12 is spacing and the rest splits into 100 and 200.
    KvFormBuilder::rowLayout(footer, QMargins(kTemplateFormPad, 14, kTemplateFormPad, 16), 12, {{cancel, 1}, {primary, 2}});
    return {footer, cancel, primary};
}

// The label is not remembered, so the caller passes the busy text on the way in and the normal
// text again on the way out.
void setTemplateFormBusy(const TemplateFormFooter& footer, bool busy, const QString& label) {
    footer.primary->setBusy(busy);
    footer.primary->setLabel(label);
    footer.primary->setActive(!busy);
    footer.cancel->setActive(!busy);
}

bool templateFormFocusStep(const QList<QWidget*>& stops, bool next, QWidget* form, KvScrollArea* scroll,
                           const std::function<bool(QWidget*, QWidget*)>& sameStop) {
    QList<QWidget*> chain;
    // Rebuilt on each call, because stops may have been disabled or hidden since the last step.
    // Null entries are tolerated.
    for (QWidget* w : stops)
        if (w && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    // False means no stop can take the focus and nothing was changed.
    if (chain.isEmpty()) return false;
    QWidget* focused = QApplication::focusWidget();
    qsizetype at = chain.indexOf(focused);
    // The focus may sit on a widget that belongs to a stop without being the listed one;
    // `sameStop`, which may be empty, decides that. If several stops match, the last wins.
    if (at < 0 && focused && sameStop)
        for (qsizetype i = 0; i < chain.size(); ++i)
            if (sameStop(focused, chain[i])) at = i;
    const qsizetype n = chain.size();
    // Wraps at both ends. With four stops, forward from 3 gives (3 + 1) % 4 = 0 and back from 0
    // gives (0 + 3) % 4 = 3; adding n - 1 avoids the negative remainder that subtracting 1 could
    // give. Without a current stop it enters at the first or last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Stops outside the form, such as footer buttons, must not scroll it.
    if (form->isAncestorOf(chain[to])) scroll->ensureWidgetVisible(chain[to], 0, 16);
    return true;
}

void focusTemplateFormField(BrutalistTextField* field) {
    // Queued, so the focus is set from the event loop after the current code has finished. The
    // call is dropped if the field is destroyed first, and the `QPointer` covers an editor that
    // goes away by itself.
    QMetaObject::invokeMethod(field, [editor = QPointer<QWidget>(field->editor())] {
        if (editor && editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// A missing container, no user and a user without an id all end the same way: an error message on
// the sheet and an empty string. Callers must stop on an empty result but need not report it
// again.
QString templateFormUserId(QWidget* sheet, ProviderContainer* container) {
    const std::optional<UserModel> user = container ? container->read(userStateProvider) : std::nullopt;
    const QString userId = user ? user->id.value_or(QString()) : QString();
    if (userId.isEmpty()) StandardSnackbarVariants::error(sheet, QStringLiteral("User not authenticated"));
    return userId;
}

// If the sheet has an overlay route, that route's closed state decides, even while the widget
// itself is still visible. Visibility counts just for a sheet without a route.
bool templateFormShown(const QWidget* sheet) {
    const OverlayRoute* route = OverlayRoute::of(sheet);
    return route ? !route->isClosed() : sheet->isVisible();
}

} // namespace kv
