#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QList>
#include <functional>

class QVariantAnimation;

namespace kv {

// The onboarding step remembered while the onboarding page is shown (0 when created).
class CurrentStepNotifier : public Notifier<int> {
public:
    int build() override { return 0; }
    void set(int step) { setState(step); }
};
extern const NotifierProvider<CurrentStepNotifier> currentStepProvider;

// One introduction page: the picture under a veil, title and text at the bottom left.
class OnboardingInfo : public KvWidget {
    Q_OBJECT
public:
    // index: the page's place among the five (it picks the drawn picture when no image is bundled).
    OnboardingInfo(const OnboardingPage& page, int index, QWidget* parent = nullptr);
    const OnboardingPage& page() const { return page_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OnboardingPage page_;
    int index_;
};

// The five introduction pages of a new coach with "Skip to end" / "Continue".
class OnboardingPageView : public KvWidget {
    Q_OBJECT
public:
    OnboardingPageView(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~OnboardingPageView() override;

    int currentPage() const { return page_; }
    int pageCount() const { return int(pages_.size()); }
    QString buttonLabel() const;
    void pressButton();
    // Moves the pager as a swipe would (the remembered step stays).
    void swipeTo(int page);
    // "Next": one page on, shown while there is one.
    void next();
    bool hasNext() const;
    QRectF nextRect() const;
    // The dot of a page in the footer; a click on it moves there.
    QRectF dotRect(int index) const;

    // Whether the coach has just chosen the role (the sign-in subsystem installs the reader).
    using FirstTimeReader = std::function<bool(ProviderContainer&)>;
    static void setFirstTimeReader(FirstTimeReader reader);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void animateTo(int page);
    void layoutPages();
    QRectF buttonRect() const;
    QRectF pagerRect() const;

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::vector<OnboardingPage> pages_;
    QList<OnboardingInfo*> infos_;
    int page_ = 0;
    double offset_ = 0; // the pager's position in pages
    QVariantAnimation* slide_;
    ProviderSubscription step_;
    std::optional<QPointF> pressAt_;
};

// A role tile of the role selection screen.
class RoleCard : public KvTapWidget {
    Q_OBJECT
public:
    RoleCard(const QString& title, const QString& description, std::function<void()> onTap, const QColor& color,
             const KvIcon& icon, QWidget* parent = nullptr);
    QRect infoButtonRect() const;
    QRect arrowButtonRect() const;
    // Opens the description (a dialog on large windows, a bottom sheet otherwise).
    void showDescription();
    QSize sizeHint() const override { return QSize(320, 220); }

protected:
    void paintEvent(QPaintEvent*) override;
    // The info icon (0) and the arrow (1, no action of its own: a tap on it stops there).
    int partAt(const QPoint& pos) const override;

private:
    QString title_, description_;
    std::function<void()> onTap_;
    QColor color_;
    KvIcon icon_;
};

} // namespace kv
