/*
 * Checks how passwords are turned into argon2 strings and how a typed password is compared with a
 * stored value that is either such a string or clear text. The form of the stored value alone
 * selects the comparison, so the clear-text rows first make sure their stored value is not taken
 * for a hash. One hash is made before the tests run and is shared by those that need a valid one.
 * The remaining tests cover the older argon2i form and hashes that were damaged.
 */
#include "app/PasswordHash.h"

#include <QTest>

#include <sodium.h>

using app::hashPassword;
using app::isHashedPassword;
using app::verifyPassword;

class TestPasswordHash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hashIsNotThePassword();
    void verifyHashed_data();
    void verifyHashed();
    void twoHashesDiffer();
    void verifyClear_data();
    void verifyClear();
    void recognisesHashedForm_data();
    void recognisesHashedForm();
    void argon2iHashVerifies();
    void damagedHashNeverMatches();

private:
    // Hashing is slow on purpose, so one hash serves the whole verification table.
    const QString m_password = QStringLiteral("Geheim 密码1");
    // Set once in initTestCase() and only read afterwards; a test that needs a changed hash works
    // on a copy.
    QString m_hash;
};

// Qt Test runs this once before the other functions and skips them all if it fails, so they can
// rely on a non-empty m_hash.
void TestPasswordHash::initTestCase()
{
    m_hash = hashPassword(m_password);
    QVERIFY(!m_hash.isEmpty());
}

void TestPasswordHash::hashIsNotThePassword()
{
    // The failure message shows only the first 20 characters, enough to see the scheme without
    // printing the whole hash.
    QVERIFY2(m_hash.startsWith(QLatin1String("$argon2id$")), qPrintable(m_hash.left(20)));
    QVERIFY(!m_hash.contains(m_password));
    // Looks for a part of the password too, which the check for the whole text would miss.
    QVERIFY(!m_hash.contains(QStringLiteral("Geheim")));
    QVERIFY(isHashedPassword(m_hash));
    QVERIFY(!isHashedPassword(m_password));
}

// Apart from the first, the rows are near misses. They show that the typed text is neither
// trimmed, folded in case nor cut short before it is hashed.
void TestPasswordHash::verifyHashed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same password") << QStringLiteral("Geheim 密码1") << true;
    QTest::newRow("other letter case") << QStringLiteral("geheim 密码1") << false;
    QTest::newRow("trailing space") << QStringLiteral("Geheim 密码1 ") << false;
    QTest::newRow("one character short") << QStringLiteral("Geheim 密码") << false;
    QTest::newRow("other Chinese character") << QStringLiteral("Geheim 密玛1") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPasswordHash::verifyHashed()
{
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(verifyPassword(typed, m_hash), matches);
}

void TestPasswordHash::twoHashesDiffer()
{
    // The same password hashed twice gives different texts, so two stored hashes cannot be
    // compared to learn whether the passwords are equal; only verifyPassword() can tell.
    const QString again = hashPassword(m_password);
    QVERIFY(again != m_hash); // each hash has its own salt
    QVERIFY(verifyPassword(m_password, again));
}

void TestPasswordHash::verifyClear_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same") << QStringLiteral("Admin") << QStringLiteral("Admin") << true;
    QTest::newRow("other letter case") << QStringLiteral("admin") << QStringLiteral("Admin") << false;
    QTest::newRow("trailing space typed") << QStringLiteral("Admin ") << QStringLiteral("Admin") << false;
    QTest::newRow("leading space stored") << QStringLiteral("Admin") << QStringLiteral(" Admin") << false;
    QTest::newRow("prefix only") << QStringLiteral("Adm") << QStringLiteral("Admin") << false;
    QTest::newRow("Chinese same") << QStringLiteral("张三") << QStringLiteral("张三") << true;
    // 三 and 四 both take three bytes in UTF-8, so a comparison of lengths alone would wrongly
    // accept this row.
    QTest::newRow("Chinese other, same byte count") << QStringLiteral("张三") << QStringLiteral("张四") << false;
    // An empty stored value is clear text like any other, so only an empty typed password matches
    // it.
    QTest::newRow("both empty") << QString() << QString() << true;
    QTest::newRow("empty typed") << QString() << QStringLiteral("x") << false;
    // What is typed never selects the hash comparison. The stored "x" is clear text, so the two
    // are compared as they are and differ.
    QTest::newRow("hash text typed against clear") << QStringLiteral("$argon2id$x") << QStringLiteral("x") << false;
}

void TestPasswordHash::verifyClear()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    // Guards the table: a stored value in the hashed form would take the other path and prove
    // nothing about clear text.
    QVERIFY(!isHashedPassword(stored));
    QCOMPARE(verifyPassword(typed, stored), matches);
}

// These rows test the recognition alone. It depends on the exact lower-case scheme name between
// dollar signs, so a value can be recognised here without being a hash that verifies.
void TestPasswordHash::recognisesHashedForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hashed");

    QTest::newRow("argon2id") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA") << true;
    QTest::newRow("argon2i") << QStringLiteral("$argon2i$v=19$m=32768,t=4,p=1$c2FsdA$aGFzaA") << true;
    QTest::newRow("no leading dollar") << QStringLiteral("argon2id$v=19$") << false;
    QTest::newRow("capital letters") << QStringLiteral("$ARGON2ID$v=19$") << false;
    QTest::newRow("other scheme") << QStringLiteral("$2y$10$abcdefghijklmnopqrstuv") << false;
    // libsodium verifies argon2id and argon2i strings but has no argon2d, so this form is not
    // recognised.
    QTest::newRow("argon2d") << QStringLiteral("$argon2d$v=19$") << false;
    QTest::newRow("clear password") << QStringLiteral("admin") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPasswordHash::recognisesHashedForm()
{
    QFETCH(QString, stored);
    QFETCH(bool, hashed);
    QCOMPARE(isHashedPassword(stored), hashed);
}

void TestPasswordHash::argon2iHashVerifies()
{
    // A value written with the older argon2i variant still checks.
    QVERIFY(sodium_init() >= 0);
    // The size includes the terminating NUL, and the string is plain ASCII, so the conversion from
    // Latin-1 below loses nothing.
    char stored[crypto_pwhash_STRBYTES];
    const QByteArray password = QByteArrayLiteral("old secret");
    QCOMPARE(crypto_pwhash_str_alg(stored, password.constData(), size_t(password.size()),
                                   crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2I13),
             0);
    const QString text = QString::fromLatin1(stored);
    QVERIFY(text.startsWith(QLatin1String("$argon2i$")));
    QVERIFY(isHashedPassword(text));
    QVERIFY(verifyPassword(QStringLiteral("old secret"), text));
    QVERIFY(!verifyPassword(QStringLiteral("old Secret"), text));
}

void TestPasswordHash::damagedHashNeverMatches()
{
    // A value in the hashed form is never compared as clear text, even against itself.
    const QString damaged = QStringLiteral("$argon2id$garbage");
    QVERIFY(!verifyPassword(damaged, damaged));
    QVERIFY(!verifyPassword(QString(), damaged));
    // The prefix stays intact, so the value is still taken for a hash, but its last four
    // characters are gone and the right password must not match.
    QString cut = m_hash;
    cut.chop(4);
    QVERIFY(!verifyPassword(m_password, cut));
    // The result is longer than crypto_pwhash_STRBYTES allows. Cutting it to fit a buffer of that
    // size must not turn it back into something that matches.
    QVERIFY(!verifyPassword(m_password, m_hash + QStringLiteral("A").repeated(200)));
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
