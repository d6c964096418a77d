#pragma once

#include "app/design_system/kv_widget.h"

#include <QCoroTask>

namespace kv {

// "I AGREE TO THE TERMS & CONDITIONS AND PRIVACY POLICY" with the two links.
class LegalConsentLabel : public KvWidget {
    Q_OBJECT
public:
    explicit LegalConsentLabel(double fontSize = 10, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
};

} // namespace kv
