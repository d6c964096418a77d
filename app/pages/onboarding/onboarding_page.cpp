#include "app/pages/onboarding/onboarding_page.h"

#include "app/config/route_paths.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace kv {

namespace {

OnboardingPageView::FirstTimeReader& onboardingFirstTimeSlot() {
    static OnboardingPageView::FirstTimeReader reader = [](ProviderContainer&) { return false; };
    return reader;
}

TextStyle onboardingWith(TextStyle s, std::optional<double> size, std::optional<int> weight) {
    if (size) s.fontSize = size;
    if (weight) s.fontWeight = weight;
    return s;
}

} // namespace

const NotifierProvider<CurrentStepNotifier> currentStepProvider;

// ---- OnboardingInfo -------------------------------------------------------------------------

OnboardingInfo::OnboardingInfo(const OnboardingPage& page, QWidget* parent) : KvWidget(parent), page_(page) {
    setObjectName(QStringLiteral("OnboardingInfo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnboardingInfo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap picture(page_.image);
    if (!picture.isNull()) {
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), picture);
    } else {
        // Without the picture: a dark brand-tinted field.
        QLinearGradient field(0, 0, width(), height());
        field.setColorAt(0, argb(0xFF2A1A18));
        field.setColorAt(1, argb(0xFF101012));
        p.fillRect(rect(), field);
    }
    p.fillRect(rect(), withOpacity(Qt::black, 0.5));
    const double margin = 32;
    const double w = width() - 2 * margin;
    const TextStyle titleStyle = KorvaneTypography::displayMedium();
    const TextStyle textStyle = KorvaneTypography::titleMedium(withOpacity(Qt::white, 0.7));
    const QSizeF textSize = KvText::measure(textStyle, page_.text, w, {.maxLines = 0});
    const QSizeF titleSize = KvText::measure(titleStyle, page_.title, w, {.maxLines = 0});
    const double textTop = height() - margin - textSize.height();
    const double titleTop = textTop - 4 - titleSize.height();
    p.setPen(Qt::white);
    KvText::draw(p, QRectF(margin, titleTop, w, titleSize.height()), titleStyle, page_.title, {.maxLines = 0});
    p.setPen(withOpacity(Qt::white, 0.7));
    KvText::draw(p, QRectF(margin, textTop, w, textSize.height()), textStyle, page_.text, {.maxLines = 0});
}

// ---- OnboardingPageView ---------------------------------------------------------------------

OnboardingPageView::OnboardingPageView(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), pages_(UserModel::onboardingPages()) {
    setObjectName(QStringLiteral("OnboardingPage"));
    setFocusPolicy(Qt::StrongFocus);
    for (const OnboardingPage& page : pages_) infos_ << new OnboardingInfo(page, this);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(300);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        offset_ = v.toDouble();
        layoutPages();
    });
    step_ = container_.listen(currentStepProvider, [this](const int&) { update(); });
}

OnboardingPageView::~OnboardingPageView() = default;

void OnboardingPageView::setFirstTimeReader(FirstTimeReader reader) { onboardingFirstTimeSlot() = std::move(reader); }

QString OnboardingPageView::buttonLabel() const {
    return container_.read(currentStepProvider) == pageCount() - 1 ? QStringLiteral("Continue") : QStringLiteral("Skip to end");
}

void OnboardingPageView::pressButton() {
    const int n = pageCount();
    if (container_.read(currentStepProvider) < n - 1) {
        animateTo(n - 1);
        container_.notifier(currentStepProvider).set(n - 1);
        return;
    }
    if (onboardingFirstTimeSlot()(container_)) navigation_.push(paths::profileAddRole());
    else navigation_.go(paths::profileAbout());
}

void OnboardingPageView::swipeTo(int page) { animateTo(std::clamp(page, 0, pageCount() - 1)); }

void OnboardingPageView::animateTo(int page) {
    page_ = page;
    slide_->stop();
    slide_->setStartValue(offset_);
    slide_->setEndValue(double(page));
    if (isVisible()) {
        slide_->start();
    } else {
        offset_ = page;
        layoutPages();
    }
    update();
}

QRectF OnboardingPageView::pagerRect() const {
    const bool limited = isTabletWindow(this);
    const double w = limited ? std::min<double>(width(), 720) : width();
    return QRectF((width() - w) / 2, 0, w, height() - 88);
}

QRectF OnboardingPageView::buttonRect() const {
    const QRectF pager = pagerRect();
    return QRectF(pager.right() - 24 - 140, pager.bottom() + 20, 140, 48);
}

void OnboardingPageView::layoutPages() {
    const QRectF pager = pagerRect();
    for (int i = 0; i < infos_.size(); ++i) {
        const double x = pager.left() + (i - offset_) * pager.width();
        infos_[i]->setGeometry(QRectF(x, pager.top(), pager.width(), pager.height()).toRect());
        infos_[i]->setVisible(std::abs(i - offset_) < 1.0);
    }
    update();
}

void OnboardingPageView::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutPages();
}

void OnboardingPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.background);
    const QRectF pager = pagerRect();
    // Page dots at the left of the footer.
    const double y = pager.bottom() + 44;
    for (int i = 0; i < pageCount(); ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == page_ ? t.accent : t.line);
        const double w = i == page_ ? 22 : 8;
        double x = pager.left() + 24;
        for (int j = 0; j < i; ++j) x += (j == page_ ? 22 : 8) + 8;
        p.drawRoundedRect(QRectF(x, y - 4, w, 8), 4, 4);
    }
    const QRectF button = buttonRect();
    KvPaint::box(p, button, 6, t.accent);
    p.setPen(t.onFill(t.accent));
    TextStyle label = onboardingWith(KvTheme::sansStyle(), 15, 700);
    KvText::draw(p, button, label, buttonLabel(), {.alignment = Qt::AlignCenter, .textScale = textScale()});
    if (hasFocus()) KvPaint::focusRing(p, button, 6, t.ink);
}

void OnboardingPageView::mousePressEvent(QMouseEvent* e) { pressAt_ = e->position(); }

void OnboardingPageView::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    if (pressAt_ && std::abs(at.x() - pressAt_->x()) > 60 && pagerRect().contains(*pressAt_)) {
        swipeTo(page_ + (at.x() < pressAt_->x() ? 1 : -1));
    } else if (buttonRect().contains(at)) {
        pressButton();
    }
    pressAt_.reset();
}

void OnboardingPageView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Right: swipeTo(page_ + 1); return;
    case Qt::Key_Left: swipeTo(page_ - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: pressButton(); return;
    default: KvWidget::keyPressEvent(e);
    }
}

// ---- RoleCard -------------------------------------------------------------------------------

RoleCard::RoleCard(const QString& title, const QString& description, std::function<void()> onTap, const QColor& color,
                   const KvIcon& icon, QWidget* parent)
    : KvWidget(parent), title_(title), description_(description), onTap_(std::move(onTap)), color_(color), icon_(icon) {
    setObjectName(QStringLiteral("RoleCard"));
    setFocusPolicy(Qt::TabFocus);
    setClickable(bool(onTap_));
    setAccessibleName(title);
}

QRect RoleCard::infoButtonRect() const { return QRect(8, height() - 48, 40, 40); }
QRect RoleCard::arrowButtonRect() const { return QRect(width() - 48, 8, 40, 40); }

void RoleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, rect(), 8, color_);
    const double mid = height() / 2.0;
    paintKvIcon(p, QRectF(0, mid - 56, width(), 56), icon_, 48, Qt::white);
    p.setPen(Qt::white);
    TextStyle title = KorvaneTypography::displayMedium();
    title.fontWeight = 700;
    title.fontSize = std::min(45.0, height() / 5.0);
    KvText::draw(p, QRectF(12, mid + 4, width() - 24, height() / 3.0), title, title_,
                 {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
    paintKvIcon(p, infoButtonRect(), KvIcon::material(MaterialIcons::info), 24, Qt::white);
    paintKvIcon(p, arrowButtonRect(), KvIcon::material(char32_t(0xeaaa)), 24, Qt::white);
    if (hasFocus()) KvPaint::focusRing(p, rect(), 8, Qt::white);
}

void RoleCard::showDescription() {
    const QString text = description_;
    auto build = [text]() -> QWidget* {
        auto* sheet = new QWidget();
        sheet->setObjectName(QStringLiteral("RoleSelectCustomBottomSheet"));
        auto* v = new QVBoxLayout(sheet);
        v->setContentsMargins(24, 24, 24, 24);
        auto* label = new KvLabel(text, KorvaneTypography::bodyMedium(QColor()), KvColor::ink, sheet);
        label->setMaxLines(0);
        v->addWidget(label);
        return sheet;
    };
    spawn([](QCoro::Task<std::optional<int>> t) -> QCoro::Task<void> { co_await std::move(t); }(showAdaptiveSheet<int>(this, build)),
          "RoleCard.showDescription");
}

void RoleCard::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (!rect().contains(at)) return;
    if (infoButtonRect().contains(at)) {
        showDescription();
        return;
    }
    if (arrowButtonRect().contains(at)) return; // its action is empty and the tap stops there
    if (onTap_) onTap_();
}

void RoleCard::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap_) {
        onTap_();
        return;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
