#include "fuzz/fuzz_targets.h"

#include "devserver/object_store.h"
#include "fuzz/sign_in_fixture.h"
#include "platform/cloud/cloud_crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace kv::fuzz {

namespace {

struct ObjectStoreState {
    SignInFixture fixture;
    QTemporaryDir folder;
    devserver::ObjectStore store{folder.path(), fixture.store(), fixture.pool()};
};

bool objectStoreUnder(const QString& key, const QString& prefix, const QString& identity) {
    return key.startsWith(prefix + identity + QLatin1Char('/'));
}

} // namespace

// An input is a mode byte, then the request as text: "METHOD target" (path and query, "$ID" and
// "$ID_B" standing for the two users' identity ids), header lines "Name: value", an empty line
// and the body. Mode % 4: 0 signed in the Authorization header, 1 a presigned URL, 2 signed
// with an unsigned payload, 3 sent as written; mode & 4 signs as the second user.
int fuzzObjectStore(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Rebuilt every few hundred inputs: the objects written go with the folder.
    static std::unique_ptr<ObjectStoreState> state;
    static int runs = 0;
    if (!state || ++runs % 300 == 0) {
        state.reset();
        state = std::make_unique<ObjectStoreState>();
    }
    state->fixture.tick();
    const int mode = data[0] % 4;
    const SignInUser& signer = state->fixture.user(data[0] & 4 ? 1 : 0);
    const QString me = QString::fromStdString(signer.identityId);

    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t eol = text.find('\n');
    QByteArray first = QByteArray(text.substr(0, eol).data(), qsizetype(text.substr(0, eol).size()));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    first.replace("$ID_B", QByteArray::fromStdString(state->fixture.user(1).identityId));
    first.replace("$ID", QByteArray::fromStdString(state->fixture.user(0).identityId));
    const qsizetype space = first.indexOf(' ');
    const QByteArray method = space < 0 ? first : first.left(space);
    const QString target = space < 0 ? QStringLiteral("/") : QString::fromUtf8(first.mid(space + 1));
    cloud::SigV4Headers headers;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        headers.append({QByteArray(line.data(), qsizetype(colon)).trimmed(),
                        QByteArray(line.data() + colon + 1, qsizetype(line.size() - colon - 1)).trimmed()});
    }
    const QByteArray body(text.data(), qsizetype(text.size()));

    QUrl url(QStringLiteral("http://127.0.0.1:4000") + (target.startsWith(QLatin1Char('/')) ? target : QLatin1Char('/') + target));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(state->fixture.now(), Qt::UTC);
    if (mode == 1) {
        url = cloud::sigV4Presign(method, url, signer.credentials, QStringLiteral("us-east-2"), QStringLiteral("s3"), now, 900);
        headers.append({QByteArrayLiteral("host"), QByteArrayLiteral("127.0.0.1:4000")});
    } else if (mode != 3) {
        headers = cloud::sigV4SignRequest(method, url, headers, mode == 0 ? cloud::sha256Hex(body) : QByteArrayLiteral("UNSIGNED-PAYLOAD"),
                                          signer.credentials, QStringLiteral("us-east-2"), QStringLiteral("s3"), now);
    }
    devserver::StorageRequest request;
    request.method = method;
    request.path = url.path(QUrl::FullyDecoded);
    request.rawQuery = url.query(QUrl::FullyEncoded);
    request.headers = headers;
    request.body = body;

    // The object the request names, as the store reads the path.
    const QString rest = request.path.mid(QStringLiteral("/storage/").size());
    const QString key = rest.mid(rest.indexOf(QLatin1Char('/')) + 1);
    const QString file = QDir(state->folder.path()).filePath(rest);
    const bool existed = QFileInfo::exists(file);

    const devserver::StorageReply reply = state->store.handle(request);
    if (reply.status < 200 || reply.status >= 300) return 0;
    // Only a signature made with the credentials gets in.
    if (mode == 3) std::abort();
    if (method == "GET" || method == "HEAD") {
        if (!key.startsWith(QStringLiteral("public/")) && !key.startsWith(QStringLiteral("protected/")) &&
            !objectStoreUnder(key, QStringLiteral("private/"), me))
            std::abort();
    } else if (method == "PUT" || method == "DELETE") {
        const bool newPublic = method == "PUT" && key.startsWith(QStringLiteral("public/")) && !existed;
        if (!newPublic && !objectStoreUnder(key, QStringLiteral("protected/"), me) && !objectStoreUnder(key, QStringLiteral("private/"), me))
            std::abort();
        // What was written stays inside the store's folder.
        if (method == "PUT" && !QFileInfo(file).canonicalFilePath().startsWith(QDir(state->folder.path()).canonicalPath() + QLatin1Char('/')))
            std::abort();
    } else {
        std::abort();
    }
    return 0;
}

} // namespace kv::fuzz
