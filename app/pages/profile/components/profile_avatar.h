#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QPixmap>
#include <functional>

namespace kv {

// The signed-in user's photo in a circle: the stored picture once it has arrived, else the
// placeholder. Editable, it carries the edit button, which calls the edit handler with the
// avatar, or without one opens the change-image sheet.
class ProfileAvatar : public KvWidget {
    Q_OBJECT
public:
    using EditHandler = std::function<void(QWidget* avatar)>;
    ProfileAvatar(ProviderContainer& container, double size, double editButtonSize, double borderWidth, EditHandler onEdit,
                  bool editable, QWidget* parent = nullptr);
    ~ProfileAvatar() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Whether the stored picture (not the placeholder) is shown.
    bool showsPicture() const { return !picture_.isNull(); }
    KvButtonBase* editButton() const { return editButton_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void follow();

    ProviderContainer& container_;
    double size_, buttonSize_, border_;
    QString key_;
    QPixmap picture_;
    KvButtonBase* editButton_ = nullptr;
    ProviderSubscription userWatch_, pictureWatch_;
};

} // namespace kv
