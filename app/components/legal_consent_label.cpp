/*
 * Builds a consent sentence from two plain labels and two links in a flow layout, so it can wrap
 * between the pieces, and passes height questions on to that layout.
 */
#include "app/components/legal_consent_label.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/components/legal_link.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/legal_pages.h"
#include "platform/base/task_guard.h"
#include "platform/system/url_launcher.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace kv {

LegalConsentLabel::LegalConsentLabel(double fontSize, QWidget* parent) : KvWidget(parent) {
    const TextStyle plain = KvTheme::monoStyle({.fontSize = fontSize, .fontWeight = 600, .letterSpacing = 0.8, .height = 1.4});
    const TextStyle link = plain.copyWith({.fontWeight = 800});
    // The flow adds no gaps; the spaces inside the label texts separate the words.
    auto* flow = new KvFlowLayout(this, 0, 0);
    auto* a = new KvLabel(QStringLiteral("I AGREE TO THE "), plain, KvColor::inkMuted, this);
    // Matches the links' minimum height of 48, so that text and links line up in a row.
    a->setMinimumHeight(48);
    flow->addWidget(a);
    auto* terms = new LegalLink(QStringLiteral("TERMS & CONDITIONS"), legal_pages::termsAddress(), link, 48, this);
    flow->addWidget(terms);
    auto* b = new KvLabel(QStringLiteral(" AND "), plain, KvColor::inkMuted, this);
    b->setMinimumHeight(48);
    flow->addWidget(b);
    flow->addWidget(new LegalLink(QStringLiteral("PRIVACY POLICY"), legal_pages::privacyAddress(), link, 48, this));
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the parent layout give the label more height when a narrow width wraps it.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

int LegalConsentLabel::heightForWidth(int w) const { return layout()->heightForWidth(w); }

} // namespace kv
