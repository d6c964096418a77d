/*
 * Forwards desktop requests from pages to the navigator, the confirmation dialog and the platform
 * services. The free functions find the object to ask: navigatorFor() goes through desktopFor(),
 * which reads the provider of the widget's container. An override of desktopProvider therefore
 * also decides which navigator a widget gets.
 */
#include "app/components/kv_desktop.h"

#include "app/design_system/kv_navigator.h"
#include "platform/system/app_settings_opener.h"
#include "platform/system/open_file_dialog.h"
#include "platform/system/url_launcher.h"

#include <QWidget>

namespace kv {

KvNavigator* KvDesktop::navigator(const QWidget* widget) { return KvNavigator::of(widget); }

QCoro::Task<bool> KvDesktop::confirm(const QWidget* context, KvConfirmQuestion question) {
    return confirmDestructive(context, std::move(question));
}

QCoro::Task<std::optional<QString>> KvDesktop::chooseOpenFile(QString title, QStringList extensions) {
    return OpenFileDialog::instance().choose(std::move(title), std::move(extensions));
}

QCoro::Task<std::optional<QString>> KvDesktop::pickImage(ImageSource source) { return ImagePicker::instance().pickImage(source); }

QCoro::Task<bool> KvDesktop::openUrl(QUrl url) { return UrlLauncher::instance().launch(std::move(url)); }

bool KvDesktop::openAppSettings() { return AppSettingsOpener::instance().open(); }

const Provider<std::shared_ptr<KvDesktop>> desktopProvider([](Ref&) { return std::make_shared<KvDesktop>(); },
                                                           Lifetime::keepAlive);

std::shared_ptr<KvDesktop> desktopOf(ProviderContainer& container) { return container.read(desktopProvider); }

std::shared_ptr<KvDesktop> desktopFor(const QWidget* widget) {
    // A null widget and a widget without a container both take the fallback below: one object,
    // made at first need, shared by later callers and outside the reach of provider overrides.
    if (ProviderContainer* container = widget ? ProviderContainer::of(widget) : nullptr) return desktopOf(*container);
    static const auto platform = std::make_shared<KvDesktop>();
    return platform;
}

KvNavigator* navigatorFor(const QWidget* widget) { return desktopFor(widget)->navigator(widget); }

} // namespace kv
