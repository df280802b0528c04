#include "webauth/certificate.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificateExtension>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include <sys/stat.h>

using namespace tavirin;

namespace {

// The certificate is made for the machine's real time: TLS clients check it against theirs.
QDateTime now() { return QDateTime::currentDateTimeUtc(); }

const QStringList kNames{QStringLiteral("bell-pc"), QStringLiteral("bell-pc.local")};
const QList<QHostAddress> kAddresses{QHostAddress(QStringLiteral("192.168.1.10")),
                                     QHostAddress(QStringLiteral("fd00::10"))};

int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The files set aside beside the pair.
QStringList setAside(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files, QDir::Name);
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

std::unique_ptr<X509, X509Free> parseCert(const QByteArray& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::unique_ptr<EVP_PKEY, KeyFree> parseKey(const QByteArray& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return std::unique_ptr<EVP_PKEY, KeyFree>(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

class TestCertificate : public QObject {
    Q_OBJECT

private slots:
    void makesANewPair() {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("config/web");  // neither exists yet
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const CertificateResult r = ensureCertificate(folder, kNames, kAddresses, now());
        QVERIFY2(r.ok, qPrintable(r.reason));
        QVERIFY(r.madeNew);
        QVERIFY(r.saved);
        QVERIFY(!r.reason.isEmpty());

        QCOMPARE(fileMode(folder), 0700);
        const QString certPath = QDir(folder).filePath("web-cert.pem");
        const QString keyPath = QDir(folder).filePath("web-key.pem");
        QCOMPARE(fileMode(keyPath), 0600);

        // What is on disk is what was returned, and Qt reads it.
        const QList<QSslCertificate> onDisk = QSslCertificate::fromPath(certPath);
        QCOMPARE(onDisk.size(), 1);
        QCOMPARE(onDisk.first(), r.certificate);
        const QSslKey diskKey(readAll(keyPath), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
        QVERIFY(!diskKey.isNull());
        QCOMPARE(diskKey.toPem(), r.key.toPem());

        QCOMPARE(r.key.algorithm(), QSsl::Ec);
        QCOMPARE(r.key.length(), 256);
        QCOMPARE(r.key.type(), QSsl::PrivateKey);

        const QSslCertificate& c = r.certificate;
        // Signed by itself, though not a CA (Qt's isSelfSigned() asks for keyCertSign).
        QCOMPARE(c.issuerDisplayName(), c.subjectDisplayName());
        QCOMPARE(c.version(), QByteArray("3"));
        QCOMPARE(c.subjectInfo(QSslCertificate::CommonName), QStringList{"Tavirin"});
        QCOMPARE(c.subjectInfo(QSslCertificate::Organization), QStringList{"Tavirin school bells"});
        QCOMPARE(c.issuerInfo(QSslCertificate::CommonName), QStringList{"Tavirin"});
        QCOMPARE(c.issuerInfo(QSslCertificate::Organization), QStringList{"Tavirin school bells"});

        // About ten years from a day ago.
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(c.effectiveDate() >= before.addDays(-1).addSecs(-2));
        QVERIFY(c.effectiveDate() <= after.addDays(-1));
        QVERIFY(c.expiryDate() >= before.addYears(10).addSecs(-2));
        QVERIFY(c.expiryDate() <= after.addYears(10));

        // 16 bytes, positive.
        const QList<QByteArray> serial = c.serialNumber().split(':');
        QCOMPARE(serial.size(), 16);
        bool hexOk = false;
        QVERIFY(serial.first().toInt(&hexOk, 16) < 0x80);
        QVERIFY(hexOk);

        const auto san = c.subjectAlternativeNames();
        QCOMPARE(san.values(QSsl::DnsEntry).size(), 2);
        for (const QString& n : kNames)
            QVERIFY2(san.values(QSsl::DnsEntry).contains(n), qPrintable(n));
        QStringList ips;
        for (const QString& ip : san.values(QSsl::IpAddressEntry))
            ips.append(QHostAddress(ip).toString());
        QCOMPARE(ips.size(), 2);
        for (const QHostAddress& a : kAddresses)
            QVERIFY2(ips.contains(a.toString()), qPrintable(a.toString()));

        QHash<QString, QSslCertificateExtension> ext;
        for (const QSslCertificateExtension& e : c.extensions()) ext.insert(e.name(), e);
        QVERIFY(ext.contains("basicConstraints"));
        QCOMPARE(ext.value("basicConstraints").value().toMap().value("ca").toBool(), false);
        QVERIFY(ext.value("basicConstraints").isCritical());
        QVERIFY(ext.contains("keyUsage"));
        QVERIFY(ext.value("keyUsage").isCritical());
        QVERIFY(ext.contains("extendedKeyUsage"));

        // Signed with SHA-256 by its own key, which is the key on disk.
        const auto x = parseCert(readAll(certPath));
        const auto key = parseKey(readAll(keyPath));
        QVERIFY(x && key);
        QCOMPARE(X509_get_signature_nid(x.get()), NID_ecdsa_with_SHA256);
        QCOMPARE(X509_check_private_key(x.get(), key.get()), 1);
        QCOMPARE(X509_verify(x.get(), key.get()), 1);
        // The uses: a TLS server's signature only, no CA.
        QCOMPARE(X509_get_key_usage(x.get()), uint32_t(KU_DIGITAL_SIGNATURE));
        QCOMPARE(X509_get_extended_key_usage(x.get()), uint32_t(XKU_SSL_SERVER));
        QCOMPARE(X509_check_ca(x.get()), 0);
    }

    void fingerprint() {
        QTemporaryDir tmp;
        const CertificateResult r = ensureCertificate(tmp.path(), kNames, kAddresses, now());
        QVERIFY(r.ok);
        const QString f = sha256Fingerprint(r.certificate);
        static const QRegularExpression form(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"));
        QVERIFY2(form.match(f).hasMatch(), qPrintable(f));
        QCOMPARE(QString(f).remove(u':'),
                 QString::fromLatin1(
                     QCryptographicHash::hash(r.certificate.toDer(), QCryptographicHash::Sha256)
                         .toHex()
                         .toUpper()));
        QCOMPARE(sha256Fingerprint(QSslCertificate()), QString());
    }

    void secondCallReuses() {
        QTemporaryDir tmp;
        const CertificateResult first = ensureCertificate(tmp.path(), kNames, kAddresses, now());
        QVERIFY(first.ok && first.madeNew);
        const QByteArray certBytes = readAll(tmp.filePath("web-cert.pem"));
        // Other names do not make a new one: the fingerprint the school trusts stays.
        const CertificateResult second =
            ensureCertificate(tmp.path(), {QStringLiteral("other")}, {}, now());
        QVERIFY(second.ok);
        QVERIFY(!second.madeNew);
        QVERIFY(second.reason.isEmpty());
        QCOMPARE(sha256Fingerprint(second.certificate), sha256Fingerprint(first.certificate));
        QCOMPARE(second.key.toPem(), first.key.toPem());
        QCOMPARE(readAll(tmp.filePath("web-cert.pem")), certBytes);
        QVERIFY(setAside(tmp.path()).isEmpty());
    }

    void badPairIsReplaced_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("daysLater");  // when the second call is made
        QTest::addColumn<int>("setAsideFiles");
        QTest::newRow("certificate garbage") << "cert-garbage" << 0 << 2;
        QTest::newRow("certificate cut short") << "cert-cut" << 0 << 2;
        QTest::newRow("key garbage") << "key-garbage" << 0 << 2;
        QTest::newRow("key empty") << "key-empty" << 0 << 2;
        QTest::newRow("key of another pair") << "mismatch" << 0 << 2;
        QTest::newRow("key missing") << "key-missing" << 0 << 1;
        QTest::newRow("certificate missing") << "cert-missing" << 0 << 1;
        QTest::newRow("expired") << "" << 11 * 366 << 2;
        QTest::newRow("not valid yet") << "" << -2 << 2;
    }
    void badPairIsReplaced() {
        QFETCH(QString, damage);
        QFETCH(int, daysLater);
        QFETCH(int, setAsideFiles);
        QTemporaryDir tmp, other;
        const QString certPath = tmp.filePath("web-cert.pem");
        const QString keyPath = tmp.filePath("web-key.pem");
        const CertificateResult first = ensureCertificate(tmp.path(), kNames, kAddresses, now());
        QVERIFY(first.ok);
        if (damage == "cert-garbage") writeAll(certPath, "not a certificate\n");
        if (damage == "cert-cut") writeAll(certPath, readAll(certPath).left(200));
        if (damage == "key-garbage") writeAll(keyPath, "-----BEGIN PRIVATE KEY-----\nAAAA\n");
        if (damage == "key-empty") writeAll(keyPath, "");
        if (damage == "mismatch") {
            QVERIFY(ensureCertificate(other.path(), kNames, kAddresses, now()).ok);
            writeAll(keyPath, readAll(other.filePath("web-key.pem")));
        }
        if (damage == "key-missing") QVERIFY(QFile::remove(keyPath));
        if (damage == "cert-missing") QVERIFY(QFile::remove(certPath));
        const QByteArray damagedCert = readAll(certPath);

        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(daysLater);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a new certificate is made"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside as"));
        if (setAsideFiles == 2)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside as"));
        const CertificateResult r = ensureCertificate(tmp.path(), kNames, kAddresses, when);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QVERIFY(r.madeNew);
        QVERIFY(r.saved);
        QVERIFY(!r.reason.isEmpty());
        QVERIFY(sha256Fingerprint(r.certificate) != sha256Fingerprint(first.certificate));
        QVERIFY(r.certificate.effectiveDate() <= when);
        QVERIFY(r.certificate.expiryDate() > when.addYears(9));
        QCOMPARE(fileMode(keyPath), 0600);

        // What was there is kept aside, not written over.
        const QStringList aside = setAside(tmp.path());
        QCOMPARE(aside.size(), setAsideFiles);
        if (!damagedCert.isEmpty()) {
            bool kept = false;
            for (const QString& name : aside)
                kept = kept || readAll(tmp.filePath(name)) == damagedCert;
            QVERIFY(kept);
        }

        // The new pair is read back as it is.
        const CertificateResult again = ensureCertificate(tmp.path(), kNames, kAddresses, when);
        QVERIFY(again.ok);
        QVERIFY(!again.madeNew);
        QCOMPARE(again.certificate, r.certificate);
    }

    void worldReadableKeyIsReplacedOwnerOnly() {
        QTemporaryDir tmp;
        QVERIFY(ensureCertificate(tmp.path(), kNames, kAddresses, now()).ok);
        const QString keyPath = tmp.filePath("web-key.pem");
        writeAll(keyPath, "garbage");
        QVERIFY(QFile::setPermissions(
            keyPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a new certificate is made"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside as"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside as"));
        const CertificateResult r = ensureCertificate(tmp.path(), kNames, kAddresses, now());
        QVERIFY(r.ok && r.madeNew);
        QCOMPARE(fileMode(keyPath), 0600);
    }

    void namesAreCleaned() {
        QTemporaryDir tmp;
        const QStringList names{QStringLiteral("bell-pc"), QStringLiteral("BELL-PC"),
                                QStringLiteral("โรงเรียน.local"), QStringLiteral("not/a host"),
                                QString()};
        const QList<QHostAddress> addresses{QHostAddress(QStringLiteral("::ffff:10.0.0.5")),
                                            QHostAddress(QStringLiteral("10.0.0.5")),
                                            QHostAddress()};
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("leaves out the host name \"?not/a host"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("leaves out the host name"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("leaves out the address"));
        const CertificateResult r = ensureCertificate(tmp.path(), names, addresses, now());
        QVERIFY(r.ok);
        const auto san = r.certificate.subjectAlternativeNames();
        QStringList dns = san.values(QSsl::DnsEntry);
        dns.sort();
        QCOMPARE(dns, (QStringList{"bell-pc", QString::fromLatin1(QUrl::toAce("โรงเรียน.local"))}));
        QCOMPARE(san.values(QSsl::IpAddressEntry), QStringList{"10.0.0.5"});
    }

    void noNamesAtAll() {
        QTemporaryDir tmp;
        const CertificateResult r = ensureCertificate(tmp.path(), {}, {}, now());
        QVERIFY(r.ok);
        QVERIFY(r.certificate.subjectAlternativeNames().isEmpty());
    }

    void unwritableFolderStillServesThisRun() {
        QTemporaryDir tmp;
        const QString blocker = tmp.filePath("file");
        writeAll(blocker, "a file where the folder would be");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not saved"));
        const CertificateResult r = ensureCertificate(blocker + "/web", kNames, kAddresses, now());
        QVERIFY(r.ok);
        QVERIFY(r.madeNew);
        QVERIFY(!r.saved);
        QVERIFY(!r.certificate.isNull() && !r.key.isNull());
        QVERIFY(!r.reason.isEmpty());
        QCOMPARE(readAll(blocker), QByteArray("a file where the folder would be"));
    }
};

QTEST_GUILESS_MAIN(TestCertificate)
#include "test_certificate.moc"
