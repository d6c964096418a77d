#pragma once
// The coach's session templates: toolbar with tabs and search, sport and flag filters, the card
// grid, the selected template's preview, a status bar; create, edit, duplicate, delete, and a
// planned session made from a template.

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include <QMenu>

namespace kv {

class KvDialog;
class KvLabel;
class MacOSTemplateGrid;
class MacOSTemplatePreviewPanel;
class MacOSTemplateSidebar;
class MacOSTemplateToolbar;

// The templates kept by a search: an empty query keeps all; else the lower-cased, untrimmed
// query is looked for in the lower-cased name, description and sport.
std::vector<SessionTemplateModel> searchTemplates(const std::vector<SessionTemplateModel>& templates, const QString& query);

class MacOSTemplateLibraryPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, grid };

    MacOSTemplateLibraryPage(ProviderContainer& container, KvNavigator& navigation, bool selectMode = false,
                             std::optional<QString> teamId = std::nullopt, QWidget* parent = nullptr);
    ~MacOSTemplateLibraryPage() override;

    bool selectMode() const { return selectMode_; }
    std::optional<QString> teamId() const { return teamId_; }
    Content content() const { return content_; }
    QString searchQuery() const { return search_; }
    void setSearchQuery(const QString& query);
    int tabIndex() const { return tab_; }
    void setTabIndex(int index);
    const std::optional<SessionTemplateModel>& selectedTemplate() const { return selected_; }
    void selectTemplate(std::optional<SessionTemplateModel> t);
    const std::vector<SessionTemplateModel>& shownTemplates() const { return shown_; }
    QString statusText() const;
    QString statusSelection() const;
    QString emptyTitle() const { return emptyTitle_; }

    MacOSTemplateToolbar* toolbar() const { return toolbar_; }
    MacOSTemplateSidebar* sidebar() const { return sidebar_; }
    MacOSTemplateGrid* grid() const { return grid_; }
    MacOSTemplatePreviewPanel* preview() const { return preview_; }
    QMenu* contextMenu() const { return menu_; }

    // The actions, also reached from the cards, menu, preview and keys.
    void startCreate(std::optional<QString> activity = std::nullopt);
    QCoro::Task<void> editTemplate(SessionTemplateModel t);
    QCoro::Task<void> duplicateTemplate(SessionTemplateModel t);
    QCoro::Task<void> deleteTemplate(SessionTemplateModel t);
    QCoro::Task<void> createSessionFromTemplate(SessionTemplateModel t);
    QCoro::Task<void> showDetails(SessionTemplateModel t);
    QMenu* openContextMenu(const SessionTemplateModel& t, QPoint globalPosition);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QCoro::Task<void> create(std::optional<QString> activity);
    void rebuild();
    bool selectById(const QString& id);
    const std::vector<SessionTemplateModel>* list() const;

    ProviderContainer& container_;
    KvNavigator& navigation_;
    bool selectMode_;
    std::optional<QString> teamId_;
    QString search_;
    int tab_ = 0;
    std::optional<SessionTemplateModel> selected_;
    std::vector<SessionTemplateModel> shown_;
    Content content_ = Content::loading;
    QString emptyTitle_;
    bool wide_ = false, previewRoom_ = false;

    QWidget* titleBar_;
    MacOSTemplateToolbar* toolbar_;
    QWidget* row_;
    MacOSTemplateSidebar* sidebar_ = nullptr;
    QWidget* main_ = nullptr;
    MacOSTemplateGrid* grid_ = nullptr; // while it shows
    MacOSTemplateGrid* keptGrid_ = nullptr; // the one grid of the page's life, once needed
    MacOSTemplatePreviewPanel* preview_ = nullptr;
    KvLabel* status_;
    KvLabel* statusName_;
    QPointer<QMenu> menu_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
