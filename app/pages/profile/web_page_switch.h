#pragma once

#include <QWidget>
#include <functional>

namespace kv {

// The route page wrapper: shows the page its builder makes. The flag is kept for the routes
// that pass it; no page of this platform has a second form behind it.
class WebPageSwitch : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    WebPageSwitch(const Builder& builder, bool flag, QWidget* parent = nullptr);
    QWidget* page() const { return page_; }
    bool flag() const { return flag_; }

private:
    QWidget* page_;
    bool flag_;
};

} // namespace kv
