#include "platform/cloud/sigv4.h"

#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/srp.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace kv::cloud {
namespace {

QDateTime at(const char* amzDate) {
    QDateTime t = QDateTime::fromString(QString::fromLatin1(amzDate), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

QByteArray headerOf(const SigV4Headers& headers, const QByteArray& name) {
    for (const auto& [k, v] : headers)
        if (k.toLower() == name) return v;
    return {};
}

// The published examples of the signing process.
TEST(SigV4, DerivedSigningKeyOfThePublishedExample) {
    EXPECT_EQ(sigV4SigningKey(QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), "20120215",
                              QStringLiteral("us-east-1"), QStringLiteral("iam"))
                  .toHex(),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(SigV4, VanillaGetOfTheTestSuite) {
    SigV4Input in;
    in.method = "GET";
    in.path = QStringLiteral("/");
    in.headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}};
    in.payloadHash = sha256Hex({});
    in.amzDate = "20150830T123600Z";
    in.region = QStringLiteral("us-east-1");
    in.service = QStringLiteral("service");
    AwsCredentials c{QStringLiteral("AKIDEXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), {}, {}};
    EXPECT_EQ(sigV4Authorization(in, c),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

struct S3Case {
    const char* name;
    const char* method;
    const char* url;
    SigV4Headers extra;
    QByteArray body;
    const char* signature;
};

TEST(SigV4, ObjectStorageExamplesWithTheAuthorizationHeader) {
    const AwsCredentials c{QStringLiteral("AKIAIOSFODNN7EXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), {}, {}};
    const S3Case cases[] = {
        {"GET object", "GET", "https://examplebucket.s3.amazonaws.com/test.txt", {{"Range", "bytes=0-9"}}, {},
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT object",
         "PUT",
         "https://examplebucket.s3.amazonaws.com/test$file.text",
         {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
         "Welcome to Amazon S3.",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
    };
    for (const S3Case& k : cases) {
        const SigV4Headers h = sigV4SignRequest(k.method, QUrl(QString::fromLatin1(k.url)), k.extra, sha256Hex(k.body), c,
                                                QStringLiteral("us-east-1"), QStringLiteral("s3"), at("20130524T000000Z"));
        EXPECT_TRUE(headerOf(h, "authorization").endsWith(QByteArray("Signature=") + k.signature)) << k.name << ": " << headerOf(h, "authorization").toStdString();
    }
}

TEST(SigV4, PresignedUrlOfThePublishedExample) {
    const AwsCredentials c{QStringLiteral("AKIAIOSFODNN7EXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), {}, {}};
    const QUrl url = sigV4Presign("GET", QUrl(QStringLiteral("https://examplebucket.s3.amazonaws.com/test.txt")), c,
                                  QStringLiteral("us-east-1"), QStringLiteral("s3"), at("20130524T000000Z"), 86400);
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("X-Amz-Signature")),
              QStringLiteral("aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("X-Amz-Credential"), QUrl::FullyDecoded),
              QStringLiteral("AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request"));
}

TEST(SigV4, EncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(sigV4Encode(QStringLiteral("a b/c~d$é"), true), "a%20b/c~d%24%C3%A9");
    EXPECT_EQ(sigV4Encode(QStringLiteral("a/b"), false), "a%2Fb");
}

TEST(Srp, ClientAndServerDeriveTheSameKeyOnlyForTheRightPassword) {
    const QString pool = srpPoolName(QStringLiteral("us-east-2_LOCALPOOL"));
    EXPECT_EQ(pool, QStringLiteral("LOCALPOOL"));
    const QByteArray salt = randomBytes(16).toHex();
    const QByteArray v = srpVerifierHex(pool, QStringLiteral("user-1"), QStringLiteral("Correct horse 1"), salt);
    SrpServer server(v);
    SrpClient client;
    const auto serverKey = server.sessionKey(client.largeAHex());
    ASSERT_TRUE(serverKey.has_value());
    EXPECT_EQ(serverKey->size(), 16);
    EXPECT_EQ(client.passwordAuthenticationKey(pool, QStringLiteral("user-1"), QStringLiteral("Correct horse 1"),
                                               server.largeBHex(), salt),
              *serverKey);
    EXPECT_NE(client.passwordAuthenticationKey(pool, QStringLiteral("user-1"), QStringLiteral("Correct horse 2"),
                                               server.largeBHex(), salt),
              *serverKey);
}

TEST(Srp, ZeroPublicValuesAreRefused) {
    SrpServer server(QByteArray("05"));
    EXPECT_FALSE(server.sessionKey("0").has_value());
    SrpClient client;
    EXPECT_THROW(client.passwordAuthenticationKey(QStringLiteral("P"), QStringLiteral("u"), QStringLiteral("p"), "0", "ab"),
                 std::invalid_argument);
}

TEST(Srp, TimestampHasNoLeadingZeroInTheDay) {
    const QDateTime t(QDate(2026, 12, 5), QTime(7, 3, 9), Qt::UTC);
    EXPECT_EQ(srpTimestamp(t), QStringLiteral("Sat Dec 5 07:03:09 UTC 2026"));
}

} // namespace
} // namespace kv::cloud
