#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// PREV, the page label and NEXT on a surface bar; PREV is off on the first page, NEXT on the last.
class KvPaginationBar : public KvWidget {
    Q_OBJECT
public:
    KvPaginationBar(int page, int pageCount, int total, const QString& noun, QWidget* parent = nullptr);
    static QString labelText(int page, int pageCount, int total, const QString& noun);
    class KvButton* previousButton() const { return prev_; }
    class KvButton* nextButton() const { return next_; }

signals:
    void previousPressed();
    void nextPressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class KvButton* prev_;
    class KvButton* next_;
};

} // namespace kv
