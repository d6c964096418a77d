#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kv {

// The object the page calls over the channel: pageData() hands out the page's JSON message,
// onMapReady() reports that the map has loaded.
class MapPageBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void setPageData(const QByteArray& data) { data_ = data; }
    Q_INVOKABLE QString pageData() const { return QString::fromUtf8(data_); }

public slots:
    void onMapReady() { emit mapReady(); }

signals:
    void mapReady();

private:
    QByteArray data_;
};

} // namespace kv
