#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/vendor_provenance.h"

namespace kv {

// What another vendor's file reported for an imported row: an explanatory line, then one row
// a figure in the file's order (label on three fifths, the value right-aligned on two).
class VendorMetricsList : public QWidget {
    Q_OBJECT
public:
    explicit VendorMetricsList(const VendorProvenance& provenance, QWidget* parent = nullptr);
    QString introText() const { return intro_; }
    int rowCount() const { return rows_; }

private:
    QString intro_;
    int rows_ = 0;
};

// The provider label upper-cased in the accent colour inside an outline of the same colour.
class ProvenanceBadge : public KvWidget {
    Q_OBJECT
public:
    explicit ProvenanceBadge(const QString& providerLabel, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString text_;
};

} // namespace kv
