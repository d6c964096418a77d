/*
 * Serves a small part of the S3 protocol from a local folder: GET, HEAD, PUT and DELETE of single
 * objects. A request is split into bucket and key, its AWS Signature Version 4 is checked against
 * credentials from the user pool, and the key's first folder then decides what the caller may do.
 * Bytes live in files at bucket/key, while content type, ETag and time live in the storage_objects
 * table. The path is built only after bucket and key have passed their checks, and no file is
 * touched before the signature has.
 */
#include "devserver/object_store.h"

#include "devserver/owner_only.h"
#include "devserver/store.h"
#include "devserver/user_pool.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/cloud/sigv4.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <optional>

namespace kv::devserver {

namespace {

// The body follows S3's XML error form, so S3 clients can read the code. Code and message go in
// unescaped and must therefore be plain literals without markup.
StorageReply storageError(int status, const char* code, const char* message) {
    StorageReply r;
    r.status = status;
    r.body = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>") + code + "</Code><Message>" + message +
             "</Message></Error>";
    return r;
}

// The name must be given in lower case, as only the request's side is lowered. Repeated headers
// are joined with commas, the form Signature Version 4 signs them in.
QByteArray storageHeader(const StorageRequest& req, const QByteArray& name) {
    QList<QByteArray> values;
    for (const auto& [k, v] : req.headers)
        if (k.toLower() == name) values.append(v.trimmed());
    return values.join(',');
}

// Tells a missing header from an empty one, which storageHeader() cannot.
bool storageHasHeader(const StorageRequest& req, const QByteArray& name) {
    for (const auto& [k, v] : req.headers)
        if (k.toLower() == name) return true;
    return false;
}

// Fields of "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...".
std::optional<QString> storageAuthField(const QString& header, const QString& name) {
    // The name must follow the start, a space or a comma, so it cannot match the tail of a longer
    // word. The value runs to the next comma or space: "Credential=K/20240101/r/s3/aws4_request,
    // SignedHeaders=host" gives "K/20240101/r/s3/aws4_request" for Credential.
    const QRegularExpression re(QStringLiteral("(?:^|[ ,])%1=([^, ]+)").arg(name));
    const auto m = re.match(header);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

bool storageValidBucket(const QString& b) {
    // One character, 1 to 61 more and a last one make 3 to 63. Since the bucket becomes a folder
    // name, ".." is refused as well.
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    return re.match(b).hasMatch() && !b.contains(QStringLiteral(".."));
}

struct StorageIdentity {
    QString identityId;
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
QByteArray storageHttpDate(const QDateTime& t) {
    // The C locale keeps day and month names English whatever the machine's language. GMT is
    // literal text, so the time is converted to UTC first.
    return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QByteArray storageEtag(const QByteArray& body) {
    // The quotes are part of the ETag and are stored with it, so it can go into the header as it
    // is.
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + '"';
}

// What is kept of an object besides its bytes.
struct StorageMeta {
    QByteArray contentType = "application/octet-stream";
    QByteArray etag;
    QDateTime modified;
};

} // namespace

struct ObjectStore::Impl {
    QString folder;
    std::unique_ptr<QTemporaryDir> temp;
    // Store and pool are borrowed and must outlive the object store.
    Store& store;
    UserPool& pool;
    QString prefix;

    Impl(Store& s, UserPool& p) : store(s), pool(p) {}

    // The kept metadata of an object; an object stored before it was kept gets its ETag from its
    // bytes and its time from its file.
    StorageMeta metaOf(const QString& path, const QString& file, const QByteArray* body) {
        StorageMeta m;
        auto r = store.query("SELECT content_type, etag, modified_at FROM storage_objects WHERE path = ?",
                             {SqlValue::text(path.toStdString())});
        if (!r.rows.empty()) {
            m.contentType = QByteArray::fromStdString(r.rows[0][0].s);
            m.etag = QByteArray::fromStdString(r.rows[0][1].s);
            m.modified = QDateTime::fromSecsSinceEpoch(r.rows[0][2].i, Qt::UTC);
            return m;
        }
        // Without a row the content type stays at its default. A HEAD request passes no body, so
        // the file is read to give the same ETag a GET would.
        m.modified = QFileInfo(file).lastModified();
        if (body) {
            m.etag = storageEtag(*body);
        } else {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) m.etag = storageEtag(f.readAll());
        }
        return m;
    }

    // Checks the signature; the identity on success, an error reply otherwise.
    std::optional<StorageReply> authenticate(const StorageRequest& req, StorageIdentity* who) {
        // Two forms are accepted: an Authorization header, or a presigned URL with its fields in
        // the query. Each branch collects the same fields and checks the time its own way; the
        // rest is common. If a request has both, the header is used.
        const QUrlQuery query(req.rawQuery);
        const auto queryItems = query.queryItems(QUrl::FullyDecoded);
        cloud::SigV4Input in;
        in.method = req.method;
        in.path = req.path;
        QString credential, signedHeaders, signature, token;
        const int64_t now = pool.now();
        const QByteArray authorization = storageHeader(req, "authorization");
        if (!authorization.isEmpty()) {
            const QString h = QString::fromUtf8(authorization);
            if (!h.startsWith(QStringLiteral("AWS4-HMAC-SHA256 ")))
                return storageError(400, "InvalidArgument", "Unsupported Authorization Type");
            // A missing field becomes an empty string and is refused further down: an empty
            // credential does not split into five parts, empty signed headers lack host, and an
            // empty signature does not match.
            credential = storageAuthField(h, QStringLiteral("Credential")).value_or(QString());
            signedHeaders = storageAuthField(h, QStringLiteral("SignedHeaders")).value_or(QString());
            signature = storageAuthField(h, QStringLiteral("Signature")).value_or(QString());
            for (const auto& [k, v] : queryItems) in.query.append({k, v});
            in.payloadHash = storageHeader(req, "x-amz-content-sha256");
            in.amzDate = storageHeader(req, "x-amz-date");
            token = QString::fromUtf8(storageHeader(req, "x-amz-security-token"));
            if (in.payloadHash.isEmpty())
                return storageError(400, "InvalidRequest", "Missing required header for this request: x-amz-content-sha256");
            const QDateTime t = QDateTime::fromString(QString::fromLatin1(in.amzDate), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            if (!t.isValid()) return storageError(403, "AccessDenied", "AWS authentication requires a valid Date or x-amz-date header");
            QDateTime tu = t;
            // The Z in the pattern is only a literal, so the text was parsed as local time. This
            // relabels the same clock reading as UTC without shifting it; otherwise the comparison
            // would be off by the machine's zone.
            tu.setTimeSpec(Qt::UTC);
            // The clocks may differ by 15 minutes either way; exactly 900 seconds still passes.
            if (std::llabs(tu.toSecsSinceEpoch() - now) > 900)
                return storageError(403, "RequestTimeTooSkewed",
                                    "The difference between the request time and the current time is too large.");
        } else if (query.hasQueryItem(QStringLiteral("X-Amz-Signature"))) {
            if (query.queryItemValue(QStringLiteral("X-Amz-Algorithm")) != QLatin1String("AWS4-HMAC-SHA256"))
                return storageError(400, "AuthorizationQueryParametersError", "X-Amz-Algorithm only supports \"AWS4-HMAC-SHA256\"");
            for (const auto& [k, v] : queryItems) {
                // The signature cannot cover itself, so it is the one query item left out of the
                // signed input.
                if (k == QLatin1String("X-Amz-Signature")) signature = v;
                else in.query.append({k, v});
                if (k == QLatin1String("X-Amz-Credential")) credential = v;
                if (k == QLatin1String("X-Amz-SignedHeaders")) signedHeaders = v;
                if (k == QLatin1String("X-Amz-Security-Token")) token = v;
                if (k == QLatin1String("X-Amz-Date")) in.amzDate = v.toLatin1();
            }
            // The signer of a URL does not know the body yet, so this fixed text is signed in
            // place of its hash, and the body comparison at the end does not apply.
            in.payloadHash = QByteArrayLiteral("UNSIGNED-PAYLOAD");
            bool ok = false;
            const int expires = query.queryItemValue(QStringLiteral("X-Amz-Expires")).toInt(&ok);
            QDateTime t = QDateTime::fromString(QString::fromLatin1(in.amzDate), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            t.setTimeSpec(Qt::UTC);
            // A URL may be valid for 1 second to 7 days (604800 seconds).
            if (!ok || expires < 1 || expires > 604800 || !t.isValid())
                return storageError(400, "AuthorizationQueryParametersError", "Invalid X-Amz-Expires or X-Amz-Date");
            // Signed for 12:00:00 with 300 seconds, a URL works from 11:45:00 to 12:05:00, both
            // ends included; the early 15 minutes allow for a signer whose clock runs ahead.
            if (t.toSecsSinceEpoch() + expires < now || t.toSecsSinceEpoch() - 900 > now)
                return storageError(403, "AccessDenied", "Request has expired");
        } else {
            return storageError(403, "AccessDenied", "Access Denied");
        }
        const QStringList scope = credential.split(QLatin1Char('/'));
        // The credential reads key/date/region/s3/aws4_request. Its date must be the day of the
        // request's time, as both go into the signature. The region is not compared with a
        // setting, only signed as the client gave it.
        if (scope.size() != 5 || scope[3] != QLatin1String("s3") || scope[4] != QLatin1String("aws4_request") ||
            scope[1] != QString::fromLatin1(in.amzDate.left(8)))
            return storageError(400, "AuthorizationHeaderMalformed", "The authorization header is malformed.");
        in.region = scope[2];
        in.service = scope[3];
        auto creds = pool.credentials(scope[0].toStdString());
        if (!creds) return storageError(403, "InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.");
        if (creds->expiresAt < now) return storageError(400, "ExpiredToken", "The provided token has expired.");
        // The pool's record holds a hash of the session token, so the hashes are compared.
        // Constant time keeps the duration from telling how much of the value matched.
        const QByteArray tokenHash = cloud::sha256Hex(token.toUtf8());
        if (token.isEmpty() || !cloud::constantTimeEquals(tokenHash, QByteArray::fromStdString(creds->sessionTokenHash)))
            return storageError(403, "InvalidToken", "The provided token is malformed or otherwise invalid.");
        const QStringList names = signedHeaders.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // A signature without the host could be replayed against another server.
        if (!names.contains(QStringLiteral("host")))
            return storageError(400, "AuthorizationHeaderMalformed", "The host header must be signed.");
        for (const QString& n : names) {
            const QByteArray name = n.toLatin1().toLower();
            // A header that is listed but absent is refused here, while one present with an empty
            // value is signed as empty.
            if (!storageHasHeader(req, name))
                return storageError(403, "SignatureDoesNotMatch", "A signed header is missing.");
            in.headers.append({name, storageHeader(req, name)});
        }
        const QByteArray want = cloud::sigV4Signature(in, QString::fromStdString(creds->secretKey));
        if (!cloud::constantTimeEquals(want, signature.toLatin1()))
            return storageError(403, "SignatureDoesNotMatch",
                                "The request signature we calculated does not match the signature you provided.");
        // The signature covers only the hash the client declared, so the hash must also be
        // compared with the body that arrived. A request declaring UNSIGNED-PAYLOAD skips this in
        // either form.
        if (in.payloadHash != "UNSIGNED-PAYLOAD" && in.payloadHash != cloud::sha256Hex(req.body))
            return storageError(400, "XAmzContentSHA256Mismatch",
                                "The provided 'x-amz-content-sha256' header does not match what was computed.");
        // Written only once all checks have passed; on an error reply the caller's identity stays
        // empty.
        who->identityId = QString::fromStdString(creds->identityId);
        return std::nullopt;
    }

    static bool mayRead(const QString& key, const QString& identity) {
        // public/ and protected/ are readable by any authenticated identity, private/ only by its
        // owner. The slash after the identity matters: without it "ab" would also match the folder
        // of "abc".
        return key.startsWith(QStringLiteral("public/")) || key.startsWith(QStringLiteral("protected/")) ||
               key.startsWith(QStringLiteral("private/") + identity + QLatin1Char('/'));
    }
    static bool isPublic(const QString& key) { return key.startsWith(QStringLiteral("public/")); }
    static bool mayWrite(const QString& key, const QString& identity) {
        // Nothing under public/ is writable by this rule. PUT makes its own exception for new
        // objects there, and DELETE makes none.
        return key.startsWith(QStringLiteral("protected/") + identity + QLatin1Char('/')) ||
               key.startsWith(QStringLiteral("private/") + identity + QLatin1Char('/'));
    }

    StorageReply handle(const StorageRequest& req) {
        if (!req.path.startsWith(prefix + QLatin1Char('/'))) return storageError(404, "NoSuchBucket", "The specified bucket does not exist");
        // With the prefix "/s", the path "/s/media/public/a.png" gives the bucket "media" and the
        // key "public/a.png". The key keeps its slashes, which become folders on disk.
        const QString rest = req.path.mid(prefix.size() + 1);
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString bucket = slash < 0 ? rest : rest.left(slash);
        const QString key = slash < 0 ? QString() : rest.mid(slash + 1);
        if (!storageValidBucket(bucket)) return storageError(400, "InvalidBucketName", "The specified bucket is not valid.");
        if (!validKey(key)) return storageError(400, "InvalidArgument", "The object key is not valid.");
        StorageIdentity who;
        if (auto denied = authenticate(req, &who)) return *denied;
        const QString path = bucket + QLatin1Char('/') + key;
        const QString file = QDir(folder).filePath(path);
        if (req.method == "GET" || req.method == "HEAD") {
            if (!mayRead(key, who.identityId)) return storageError(403, "AccessDenied", "Access Denied");
            QFile f(file);
            // Keys share folders, so a key such as "public/a" may name a folder; that is not an
            // object and gives 404.
            if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
                return storageError(404, "NoSuchKey", "The specified key does not exist.");
            StorageReply r;
            if (req.method == "GET") r.body = f.readAll();
            // For HEAD the body stays empty, so null is passed to keep metaOf() from hashing it as
            // the object's content.
            const StorageMeta m = metaOf(path, file, req.method == "GET" ? &r.body : nullptr);
            r.contentType = m.contentType;
            r.headers = {{"ETag", m.etag}, {"Last-Modified", storageHttpDate(m.modified)}};
            return r;
        }
        if (req.method == "PUT") {
            // "public/" takes new objects from any signed-in identity but never replaces one, so
            // no one overwrites what another stored there.
            const bool newPublic = isPublic(key) && !QFileInfo::exists(file);
            if (!mayWrite(key, who.identityId) && !newPublic) return storageError(403, "AccessDenied", "Access Denied");
            // This fails, for example, when "a/b" is stored after "a": the file "a" stands where a
            // folder is needed.
            if (!makeOwnerOnlyFolder(QFileInfo(file).path()))
                return storageError(409, "InvalidArgument", "The object key conflicts with another object.");
            QByteArray type = storageHeader(req, "content-type");
            if (type.isEmpty()) type = "application/octet-stream";
            const QByteArray etag = storageEtag(req.body);
            // QSaveFile writes to a temporary file and renames it on commit, so a reader never
            // sees half an object and a failed write leaves the old one in place.
            QSaveFile out(file);
            const bool opened = out.open(QIODevice::WriteOnly);
            if (opened) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (!opened || out.write(req.body) != req.body.size() || !out.commit())
                return storageError(500, "InternalError", "The object could not be written.");
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The row follows the committed file, so a failed write does not change the metadata.
            // The path is the primary key, so storing an object again replaces its row.
            store.query("INSERT OR REPLACE INTO storage_objects (path, content_type, etag, modified_at) VALUES (?, ?, ?, ?)",
                        {SqlValue::text(path.toStdString()), SqlValue::text(type.toStdString()),
                         SqlValue::text(etag.toStdString()), SqlValue::integer(pool.now())});
            StorageReply r;
            r.headers = {{"ETag", etag}};
            return r;
        }
        if (req.method == "DELETE") {
            if (!mayWrite(key, who.identityId)) return storageError(403, "AccessDenied", "Access Denied");
            // Deleting an object that does not exist also ends in 204, as in S3, so a client can
            // repeat the request. The row is removed even when there was no file.
            if (QFileInfo(file).isFile()) QFile::remove(file);
            store.query("DELETE FROM storage_objects WHERE path = ?", {SqlValue::text(path.toStdString())});
            StorageReply r;
            r.status = 204;
            return r;
        }
        // Reached only after authentication, so an unsigned request with another method gets the
        // signature error instead.
        return storageError(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    }
};

ObjectStore::ObjectStore(const QString& folder, Store& store, UserPool& pool, QString prefix)
    : d(std::make_unique<Impl>(store, pool)) {
    d->prefix = std::move(prefix);
    if (folder.isEmpty()) {
        // Without a folder the objects live in a temporary one, which is removed together with
        // this object.
        d->temp = std::make_unique<QTemporaryDir>();
        d->folder = d->temp->path();
    } else {
        d->folder = folder;
        makeOwnerOnlyFolder(folder);
    }
    // Created here because every successful read, write or delete uses this table.
    store.exec("CREATE TABLE IF NOT EXISTS storage_objects (path TEXT PRIMARY KEY, content_type TEXT NOT NULL,"
               " etag TEXT NOT NULL, modified_at INTEGER NOT NULL)");
}

ObjectStore::~ObjectStore() = default;

StorageReply ObjectStore::handle(const StorageRequest& request) { return d->handle(request); }

bool ObjectStore::validKey(const QString& key) { return isValidObjectKey(key); }

} // namespace kv::devserver
