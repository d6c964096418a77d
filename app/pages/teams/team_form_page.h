#pragma once
// The frame of the full-page team forms (the set-up and edit pages): the page's column with the
// app bar (title and back control) on top, the fields' column (24 in, 16 apart) and, once it is
// filled, that column at the left of a scroll area taking the rest of the page.

#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;

namespace kv {

struct TeamFormPage {
    QVBoxLayout* page;
    QWidget* column;
    QVBoxLayout* fields;
};

TeamFormPage makeTeamFormPage(QWidget* page, const QString& title, const QString& columnName, std::function<void()> back);
// Puts the filled column in its scroll area (after the fields, so that they keep their order).
void scrollTeamFormPage(QWidget* page, const TeamFormPage& form);

} // namespace kv
