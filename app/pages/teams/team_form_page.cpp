/*
 * Builds a form page in two calls: makeTeamFormPage() sets the app bar and hands back an empty
 * column, and scrollTeamFormPage(), called once the fields are in, gives that column its scroll
 * area.
 */
#include "app/pages/teams/team_form_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

TeamFormPage makeTeamFormPage(QWidget* page, const QString& title, const QString& columnName, std::function<void()> back) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    AdaptiveAppBar::Options bar;
    bar.title = new KvLabel(title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink);
    bar.leading = teamPageBackButton(std::move(back), page);
    v->addWidget(new AdaptiveAppBar(bar, page));

    // Has no parent yet: scrollTeamFormPage() gives it one by laying it into the holder, so each
    // form made here must be passed there.
    auto* column = new QWidget;
    column->setObjectName(columnName);
    auto* fields = new QVBoxLayout(column);
    fields->setContentsMargins(24, 24, 24, 32);
    fields->setSpacing(16);
    return {v, column, fields};
}

void scrollTeamFormPage(QWidget* page, const TeamFormPage& form) {
    auto* holder = new QWidget;
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(form.column, 0, Qt::AlignTop | Qt::AlignLeft);
    // Takes the spare width, which keeps the column at the left edge.
    h->addStretch(1);
    auto* scroll = new KvScrollArea(holder, Qt::Vertical, page);
    scroll->setWidgetResizable(true);
    form.page->addWidget(scroll, 1);
}

} // namespace kv
