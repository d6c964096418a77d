#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kv {

class GoRouter;

// Hosts the router's current page: the top of the root stack, or a shell page around its
// current branch's top page. A page builder that throws shows the error page with the message.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(GoRouter& router, QWidget* parent = nullptr);
    QWidget* currentPageWidget() const { return page_; }
    // The current page itself: the branch's top page inside a shell, else the shown page.
    QWidget* currentContentWidget() const { return content_; }

private:
    void rebuild();
    GoRouter& router_;
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace kv
