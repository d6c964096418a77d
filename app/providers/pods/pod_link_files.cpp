/*
 * Keeps the installed file link for the device picker and passes volume and folder scans on to the
 * USB scanner.
 */
#include "app/providers/pods/pod_link_files.h"

#include "app/services/usb_pod_scanner.h"

namespace kv {

namespace {

std::shared_ptr<PodLinkFiles>& podLinkFilesSlot() {
    static std::shared_ptr<PodLinkFiles> link;
    return link;
}

} // namespace

// The slot keeps ownership, so the pointer may dangle once another link is installed.
PodLinkFiles* PodLinkFiles::current() { return podLinkFilesSlot().get(); }

void PodLinkFiles::install(std::shared_ptr<PodLinkFiles> link) { podLinkFilesSlot() = std::move(link); }

// Cuts at the last " (" so brackets in the name survive: "A (1).BIN (2.0 KB)" gives "A (1).BIN".
QString PodLinkFiles::fileNameOf(const QString& listed) {
    const qsizetype size = listed.lastIndexOf(QLatin1String(" ("));
    return (size > 0 && listed.endsWith(QLatin1Char(')')) ? listed.left(size) : listed).trimmed();
}

QCoro::Task<UsbScanResult> scanPodVolumes() { return UsbPodScanner::scanVolumes(); }

QCoro::Task<UsbScanResult> scanPodFolder(QString path) { return UsbPodScanner::scanDirectory(std::move(path)); }

} // namespace kv
