#include "platform/cloud/srp.h"

#include "platform/cloud/cloud_crypto.h"

#include <openssl/bn.h>

#include <stdexcept>

namespace kv::cloud {

namespace {

struct SrpBnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, SrpBnFree>;

struct SrpCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn srpNew() {
    Bn b(BN_new());
    if (!b) throw std::runtime_error("out of memory");
    return b;
}

Bn srpFromHex(const QByteArray& hex) {
    BIGNUM* b = nullptr;
    if (hex.isEmpty() || BN_hex2bn(&b, hex.constData()) != hex.size()) {
        BN_free(b);
        throw std::invalid_argument("not a hexadecimal number");
    }
    return Bn(b);
}

Bn srpFromBytes(const QByteArray& bytes) {
    return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), nullptr));
}

// Shortest bytes with a zero byte in front when the top bit is set (zero is one zero byte).
QByteArray srpPad(const BIGNUM* b) {
    QByteArray out(BN_num_bytes(b), '\0');
    BN_bn2bin(b, reinterpret_cast<unsigned char*>(out.data()));
    if (out.isEmpty() || (uchar(out[0]) & 0x80)) out.prepend('\0');
    return out;
}

QByteArray srpHex(const BIGNUM* b) {
    char* h = BN_bn2hex(b);
    QByteArray out = QByteArray(h).toLower();
    OPENSSL_free(h);
    // Without leading zeros, as the pool's own helpers write numbers.
    int zeros = 0;
    while (zeros + 1 < out.size() && out[zeros] == '0') ++zeros;
    return out.mid(zeros);
}

struct SrpGroup {
    Bn N = srpNew();
    Bn g = srpNew();
    Bn k;
    SrpGroup() {
        BN_get_rfc3526_prime_3072(N.get());
        BN_set_word(g.get(), 2);
        k = srpFromBytes(sha256(srpPad(N.get()) + srpPad(g.get())));
    }
};

const SrpGroup& srpGroup() {
    static const SrpGroup group;
    return group;
}

using Ctx = std::unique_ptr<BN_CTX, SrpCtxFree>;
Ctx srpCtx() { return Ctx(BN_CTX_new()); }

Bn srpRandom() { return srpFromBytes(randomBytes(128)); }

Bn srpX(const QString& poolName, const QString& userId, const QString& password, const QByteArray& saltHex) {
    const QByteArray inner = sha256((poolName + userId + QLatin1Char(':') + password).toUtf8());
    Bn salt = srpFromHex(saltHex);
    return srpFromBytes(sha256(srpPad(salt.get()) + inner));
}

Bn srpU(const BIGNUM* A, const BIGNUM* B) { return srpFromBytes(sha256(srpPad(A) + srpPad(B))); }

QByteArray srpDerive(const BIGNUM* S, const BIGNUM* u) {
    return hkdfSha256(srpPad(S), srpPad(u), QByteArrayLiteral("Caldera Derived Key"), 16);
}

bool srpZeroModN(const BIGNUM* v, BN_CTX* ctx) {
    Bn r = srpNew();
    BN_nnmod(r.get(), v, srpGroup().N.get(), ctx);
    return BN_is_zero(r.get());
}

} // namespace

QString srpPoolName(const QString& userPoolId) {
    const int i = userPoolId.indexOf(QLatin1Char('_'));
    return i < 0 ? userPoolId : userPoolId.mid(i + 1);
}

struct SrpClient::Impl {
    Bn a;
    Bn A = srpNew();
};

SrpClient::SrpClient() : SrpClient(QByteArray()) {}

SrpClient::SrpClient(const QByteArray& smallAHex) : d(std::make_unique<Impl>()) {
    const SrpGroup& grp = srpGroup();
    Ctx ctx = srpCtx();
    do {
        d->a = smallAHex.isEmpty() ? srpRandom() : srpFromHex(smallAHex);
        BN_mod_exp(d->A.get(), grp.g.get(), d->a.get(), grp.N.get(), ctx.get());
    } while (BN_is_zero(d->A.get()) && smallAHex.isEmpty());
    if (BN_is_zero(d->A.get())) throw std::invalid_argument("A is zero");
}

SrpClient::~SrpClient() = default;

QByteArray SrpClient::largeAHex() const { return srpHex(d->A.get()); }

QByteArray SrpClient::passwordAuthenticationKey(const QString& poolName, const QString& userId,
                                                const QString& password, const QByteArray& serverBHex,
                                                const QByteArray& saltHex) const {
    const SrpGroup& grp = srpGroup();
    Ctx ctx = srpCtx();
    Bn B = srpFromHex(serverBHex);
    if (srpZeroModN(B.get(), ctx.get())) throw std::invalid_argument("B is zero modulo N");
    Bn u = srpU(d->A.get(), B.get());
    if (BN_is_zero(u.get())) throw std::invalid_argument("u is zero");
    Bn x = srpX(poolName, userId, password, saltHex);
    // S = (B - k * g^x) ^ (a + u * x) mod N
    Bn gx = srpNew(), kgx = srpNew(), base = srpNew(), ux = srpNew(), exp = srpNew(), S = srpNew();
    BN_mod_exp(gx.get(), grp.g.get(), x.get(), grp.N.get(), ctx.get());
    BN_mod_mul(kgx.get(), grp.k.get(), gx.get(), grp.N.get(), ctx.get());
    BN_mod_sub(base.get(), B.get(), kgx.get(), grp.N.get(), ctx.get());
    BN_mul(ux.get(), u.get(), x.get(), ctx.get());
    BN_add(exp.get(), d->a.get(), ux.get());
    BN_mod_exp(S.get(), base.get(), exp.get(), grp.N.get(), ctx.get());
    return srpDerive(S.get(), u.get());
}

QByteArray srpVerifierHex(const QString& poolName, const QString& userId, const QString& password,
                          const QByteArray& saltHex) {
    const SrpGroup& grp = srpGroup();
    Ctx ctx = srpCtx();
    Bn x = srpX(poolName, userId, password, saltHex);
    Bn v = srpNew();
    BN_mod_exp(v.get(), grp.g.get(), x.get(), grp.N.get(), ctx.get());
    return srpHex(v.get());
}

struct SrpServer::Impl {
    Bn v;
    Bn b;
    Bn B = srpNew();
};

SrpServer::SrpServer(const QByteArray& verifierHex) : d(std::make_unique<Impl>()) {
    const SrpGroup& grp = srpGroup();
    Ctx ctx = srpCtx();
    d->v = srpFromHex(verifierHex);
    Bn kv = srpNew(), gb = srpNew();
    do {
        d->b = srpRandom();
        BN_mod_mul(kv.get(), grp.k.get(), d->v.get(), grp.N.get(), ctx.get());
        BN_mod_exp(gb.get(), grp.g.get(), d->b.get(), grp.N.get(), ctx.get());
        BN_mod_add(d->B.get(), kv.get(), gb.get(), grp.N.get(), ctx.get());
    } while (BN_is_zero(d->B.get()));
}

SrpServer::~SrpServer() = default;

QByteArray SrpServer::largeBHex() const { return srpHex(d->B.get()); }

std::optional<QByteArray> SrpServer::sessionKey(const QByteArray& clientAHex) const {
    const SrpGroup& grp = srpGroup();
    Ctx ctx = srpCtx();
    Bn A;
    try {
        A = srpFromHex(clientAHex);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    if (srpZeroModN(A.get(), ctx.get())) return std::nullopt;
    Bn u = srpU(A.get(), d->B.get());
    if (BN_is_zero(u.get())) return std::nullopt;
    // S = (A * v^u) ^ b mod N
    Bn vu = srpNew(), base = srpNew(), S = srpNew();
    BN_mod_exp(vu.get(), d->v.get(), u.get(), grp.N.get(), ctx.get());
    BN_mod_mul(base.get(), A.get(), vu.get(), grp.N.get(), ctx.get());
    BN_mod_exp(S.get(), base.get(), d->b.get(), grp.N.get(), ctx.get());
    return srpDerive(S.get(), u.get());
}

QString srpTimestamp(const QDateTime& utc) {
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = utc.toUTC();
    const QDate date = t.date();
    const QTime time = t.time();
    return QStringLiteral("%1 %2 %3 %4:%5:%6 UTC %7")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]), QLatin1String(months[date.month() - 1]))
        .arg(date.day())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QByteArray srpClaimSignature(const QByteArray& key, const QString& poolName, const QString& userId,
                             const QByteArray& secretBlock, const QString& timestamp) {
    return hmacSha256(key, poolName.toUtf8() + userId.toUtf8() + secretBlock + timestamp.toUtf8()).toBase64();
}

} // namespace kv::cloud
