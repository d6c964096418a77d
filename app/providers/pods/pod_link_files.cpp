#include "app/providers/pods/pod_link_files.h"

namespace kv {

namespace {

std::shared_ptr<PodLinkFiles>& podLinkFilesSlot() {
    static std::shared_ptr<PodLinkFiles> link;
    return link;
}

} // namespace

PodLinkFiles* PodLinkFiles::current() { return podLinkFilesSlot().get(); }

void PodLinkFiles::install(std::shared_ptr<PodLinkFiles> link) { podLinkFilesSlot() = std::move(link); }

QString PodLinkFiles::fileNameOf(const QString& listed) {
    const qsizetype size = listed.lastIndexOf(QLatin1String(" ("));
    return (size > 0 && listed.endsWith(QLatin1Char(')')) ? listed.left(size) : listed).trimmed();
}

} // namespace kv
