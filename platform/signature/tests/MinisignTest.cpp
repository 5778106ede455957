#include "platform/signature/Minisign.h"

#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sodium.h>

using platform::signature::PublicKey;
using platform::signature::Signature;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

void runMinisign(const QStringList& args) {
    const testsupport::HostToolResult r =
        testsupport::runHostTool(QStringLiteral("/usr/bin/minisign"), args, 10000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// A key pair and signatures made by the real minisign tool in a private folder.
class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        runMinisign({"-G", "-W", "-p", dir.file("pub"), "-s", dir.file("sec")});
        writeAll(dir.file("package"), QByteArray(100000, 'x') + "ende");
    }
    QString sign(const QString& name, bool legacy) {
        QStringList args{"-S", "-s", dir.file("sec"), "-m", dir.file(name), "-t", "Paket 1.2.0.0"};
        if (legacy)
            args << "-l";
        runMinisign(args);
        return dir.file(name + ".minisig");
    }
    PublicKey key() { return PublicKey::parse(readAll(dir.file("pub"))); }

    testsupport::TempDir dir;
};

QString failureOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

TEST_F(MinisignTest, PrehashedAndLegacySignaturesOfTheToolVerify) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const Signature sig = Signature::parse(readAll(sign("package", legacy)));
        EXPECT_EQ(sig.prehashed, !legacy);
        EXPECT_EQ(sig.trustedComment, "Paket 1.2.0.0");
        EXPECT_NO_THROW(platform::signature::verifyFile(key(), sig, dir.file("package")));
        EXPECT_NO_THROW(platform::signature::verifyData(key(), sig, readAll(dir.file("package"))));
    }
}

TEST_F(MinisignTest, DigestFedPieceByPieceChecksAPrehashedSignature) {
    const Signature sig = Signature::parse(readAll(sign("package", false)));
    const QByteArray data = readAll(dir.file("package"));
    const auto digestOf = [](const QByteArray& bytes, qsizetype piece) {
        platform::signature::Blake2b512 hash;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            hash.update(bytes.constData() + at, static_cast<std::size_t>(std::min(piece, bytes.size() - at)));
        return hash.final();
    };
    // Pieces of any size give the digest minisign signed.
    for (const qsizetype piece : {qsizetype(1), qsizetype(4096), qsizetype(7777), data.size()})
        EXPECT_NO_THROW(platform::signature::verifyDigest(key(), sig, digestOf(data, piece))) << piece;

    QByteArray tampered = data;
    tampered[100] = 'y';
    EXPECT_TRUE(failureOf([&] {
                    platform::signature::verifyDigest(key(), sig, digestOf(tampered, 4096));
                }).contains(QStringLiteral("stimmt nicht")));
    // A legacy signature signs the data itself; a digest cannot prove it.
    const Signature legacy = Signature::parse(readAll(sign("package", true)));
    EXPECT_THROW(platform::signature::verifyDigest(key(), legacy, digestOf(data, 4096)), platform::Error);
}

TEST_F(MinisignTest, PublicKeyLineAloneIsAccepted) {
    const QList<QByteArray> lines = readAll(dir.file("pub")).split('\n');
    ASSERT_GE(lines.size(), 2);
    const PublicKey fromLine = PublicKey::parse(lines.at(1));
    EXPECT_EQ(fromLine.key, key().key);
    EXPECT_EQ(fromLine.keyId, key().keyId);
}

TEST_F(MinisignTest, TamperedFilesAndForeignKeysAreRejected) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const QByteArray sigText = readAll(sign("package", legacy));
        const Signature sig = Signature::parse(sigText);

        QByteArray tampered = readAll(dir.file("package"));
        tampered[500] = 'y';
        EXPECT_TRUE(failureOf([&] {
                        platform::signature::verifyData(key(), sig, tampered);
                    }).contains(QStringLiteral("stimmt nicht")));

        // A key of its own: another id.
        testsupport::TempDir other;
        runMinisign({"-G", "-W", "-p", other.file("pub"), "-s", other.file("sec")});
        const PublicKey otherKey = PublicKey::parse(readAll(other.file("pub")));
        EXPECT_TRUE(failureOf([&] {
                        platform::signature::verifyFile(otherKey, sig, dir.file("package"));
                    }).contains(QStringLiteral("anderen Schlüssel")));

        // Another key that claims our id: the signature itself fails.
        PublicKey forged = otherKey;
        forged.keyId = key().keyId;
        EXPECT_TRUE(failureOf([&] {
                        platform::signature::verifyFile(forged, sig, dir.file("package"));
                    }).contains(QStringLiteral("stimmt nicht")));

        // A changed trusted comment breaks the global signature.
        QByteArray changed = sigText;
        changed.replace("Paket 1.2.0.0", "Paket 9.9.9.9");
        EXPECT_TRUE(failureOf([&] {
                        platform::signature::verifyFile(key(), Signature::parse(changed),
                                                        dir.file("package"));
                    }).contains(QStringLiteral("Kommentar")));
    }
}

TEST_F(MinisignTest, KeyIsChosenByIdAndTheTrustedCommentCheckedWithoutTheData) {
    testsupport::TempDir other;
    runMinisign({"-G", "-W", "-p", other.file("pub"), "-s", other.file("sec")});
    const PublicKey otherKey = PublicKey::parse(readAll(other.file("pub")));
    const QByteArray sigText = readAll(sign("package", false));
    const Signature sig = Signature::parse(sigText);
    // The old and the new key during a change: the one the signature names is taken.
    const std::vector<PublicKey> both{otherKey, key()};
    EXPECT_EQ(platform::signature::keyFor(both, sig).keyId, key().keyId);
    EXPECT_TRUE(failureOf([&] {
                    platform::signature::keyFor({otherKey}, sig);
                }).contains(QStringLiteral("anderen Schlüssel")));
    EXPECT_NO_THROW(platform::signature::verifyTrustedComment(key(), sig));
    QByteArray changed = sigText;
    changed.replace("Paket 1.2.0.0", "Paket 9.9.9.9");
    EXPECT_TRUE(failureOf([&] {
                    platform::signature::verifyTrustedComment(key(), Signature::parse(changed));
                }).contains(QStringLiteral("Kommentar")));
}

TEST_F(MinisignTest, LegacySignatureOverLargeDataIsRefusedWithoutReadingIt) {
    // A sparse file beyond the bound: refused by its size, before a byte is read or kept.
    const Signature sig = Signature::parse(readAll(sign("package", true)));
    QFile big(dir.file("big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(platform::signature::kMaxLegacySignedBytes + 1));
    big.close();
    EXPECT_TRUE(failureOf([&] {
                    platform::signature::verifyFile(key(), sig, dir.file("big"));
                }).contains(QStringLiteral("minisign -S -H")));
    // Fed piece by piece, the verifier stops at the bound too.
    platform::signature::Verifier v(key(), sig);
    const QByteArray block(1 << 20, 'x');
    QString failure;
    for (qint64 fed = 0; fed <= platform::signature::kMaxLegacySignedBytes && failure.isEmpty();
         fed += block.size())
        failure = failureOf([&] { v.update(block.constData(), static_cast<std::size_t>(block.size())); });
    EXPECT_TRUE(failure.contains(QStringLiteral("vorab gehasht"))) << failure.toStdString();
}

TEST_F(MinisignTest, FilesWithWindowsLineEndsAreRead) {
    QByteArray sigText = readAll(sign("package", false));
    sigText.replace("\n", "\r\n");
    QByteArray pubText = readAll(dir.file("pub"));
    pubText.replace("\n", "\r\n");
    EXPECT_NO_THROW(platform::signature::verifyFile(PublicKey::parse(pubText), Signature::parse(sigText),
                                                    dir.file("package")));
}

TEST_F(MinisignTest, LegacySignatureMadeWithLibsodiumVerifies) {
    // A legacy signature built by hand the way the format defines it: "Ed", key id, the
    // signature of the data, and the global signature over signature plus trusted comment.
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray id("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const QByteArray data("kleines Paket");
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()), sk);
    const QByteArray comment("timestamp:1");
    QByteArray global(reinterpret_cast<const char*>(sig), 64);
    global += comment;
    unsigned char gsig[crypto_sign_BYTES];
    crypto_sign_detached(gsig, nullptr, reinterpret_cast<const unsigned char*>(global.constData()),
                         static_cast<unsigned long long>(global.size()), sk);
    const QByteArray pubLine =
        (QByteArray("Ed") + id + QByteArray(reinterpret_cast<const char*>(pk), 32)).toBase64();
    const QByteArray sigFile =
        "untrusted comment: x\n" +
        (QByteArray("Ed") + id + QByteArray(reinterpret_cast<const char*>(sig), 64)).toBase64() +
        "\ntrusted comment: " + comment + "\n" +
        QByteArray(reinterpret_cast<const char*>(gsig), 64).toBase64() + "\n";
    EXPECT_NO_THROW(
        platform::signature::verifyData(PublicKey::parse(pubLine), Signature::parse(sigFile), data));
    EXPECT_THROW(
        platform::signature::verifyData(PublicKey::parse(pubLine), Signature::parse(sigFile), data + "!"),
        platform::Error);
}

TEST(MinisignParseTest, MalformedKeysAndSignaturesGiveGermanMessages) {
    for (const QByteArray& text : {QByteArray(), QByteArray("kein base64 !!"), QByteArray("RWQ="),
                                   QByteArray("untrusted comment: nur ein Kommentar\n")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(failureOf([&] { PublicKey::parse(text); }).contains(QStringLiteral("Signaturschlüssel")));
        EXPECT_TRUE(failureOf([&] { Signature::parse(text); }).contains(QStringLiteral("Signaturdatei")));
    }
    // Binary junk of the right line count.
    EXPECT_THROW(Signature::parse("untrusted comment: a\nAAAA\ntrusted comment: b\nAAAA\n"), platform::Error);
}

} // namespace
