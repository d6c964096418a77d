#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// PREV, the page label and NEXT on a surface bar; PREV is off on the first page, NEXT on the last.
class KvPaginationBar : public KvWidget {
    Q_OBJECT
public:
    KvPaginationBar(int page, int pageCount, int total, const QString& noun, QWidget* parent = nullptr);
    static QString labelText(int page, int pageCount, int total, const QString& noun);
    class KvSecondaryButton* previousButton() const { return prev_; }
    class KvSecondaryButton* nextButton() const { return next_; }

signals:
    void previousPressed();
    void nextPressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class KvSecondaryButton* prev_;
    class KvSecondaryButton* next_;
};

} // namespace kv
