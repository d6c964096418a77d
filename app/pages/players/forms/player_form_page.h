#pragma once
// The frame of the full-screen player forms: the app bar with its back control and title, the
// scrolling form column, and an optional bar pinned below it; plus the form's banner, headings
// and notes.

#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_tokens.h"

class QVBoxLayout;

namespace kv {

class AdaptiveAppBar;
class KvLabel;
class KvScrollArea;
class PlayerFieldSet;

class PlayerFormPage : public KvWidget {
    Q_OBJECT
public:
    PlayerFormPage(const QString& title, QWidget* parent = nullptr);
    // The form column, 14 between entries.
    KvFormBuilder& column() { return column_; }
    QWidget* form() const { return form_; }
    KvScrollArea* scroll() const { return scroll_; }
    // Pins the widget below the scrolling form, across the page.
    void pinBottom(QWidget* bar);
    void goBack();

    KvWidget* banner(const QString& text, KvColor tone, char32_t glyph);
    KvLabel* heading(const QString& text);
    KvLabel* note(const QString& text);
    // The optional sections of a profile: school, club and ID number, then height and weight.
    void addDetailSections(PlayerFieldSet* fields);

private:
    AdaptiveAppBar* bar_;
    KvScrollArea* scroll_;
    QWidget* form_;
    KvFormBuilder column_;
    QVBoxLayout* outer_;
};

} // namespace kv
