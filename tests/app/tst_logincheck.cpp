// The account check behind the login window, over a real tblUser in a scratch program folder,
// with the argon2id check seen through its seam: every login, whatever its name and however
// the account stores its password, makes exactly one check at the same limits, so that the
// time of a refusal does not tell which names have accounts.

#include <QtTest>

#include "accounts/PasswordHashing.h"
#include "app/LoginCheck.h"
#include "app/PasswordHash.h"
#include "support/GuiTestSupport.h"

#include <string>
#include <vector>

using app::LoginOutcome;
using testsupport::ProgramFolder;

namespace {

// The limits part of a hashed form: "$argon2id$v=19$m=65536,t=2,p=1$", what a check costs.
QString limitsOf(const QString& hashed)
{
    return hashed.section(QLatin1Char('$'), 0, 3) + QLatin1Char('$');
}

struct Check {
    QString typed;
    QString hashed;
};

// Records every argon2id check while it lives and lets the real one answer.
class CheckRecorder {
public:
    CheckRecorder()
    {
        m_real = accounts::setHashCheck([this](std::string_view typed, const char* hashed) {
            m_checks.push_back(
                {QString::fromUtf8(typed.data(), qsizetype(typed.size())), QString::fromUtf8(hashed)});
            return m_real(typed, hashed);
        });
    }
    ~CheckRecorder() { accounts::setHashCheck(m_real); }
    CheckRecorder(const CheckRecorder&) = delete;
    CheckRecorder& operator=(const CheckRecorder&) = delete;

    const std::vector<Check>& checks() const { return m_checks; }

private:
    accounts::HashCheck m_real;
    std::vector<Check> m_checks;
};

} // namespace

Q_DECLARE_METATYPE(LoginOutcome::Result)

class TestLoginCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLoginMakesOneCheck_data();
    void everyLoginMakesOneCheck();

private:
    // Hashing is slow on purpose: one hash serves every case.
    QString m_adminHash;
};

void TestLoginCheck::initTestCase()
{
    m_adminHash = app::hashPassword(QStringLiteral("admin"));
    QVERIFY(!m_adminHash.isEmpty());
}

void TestLoginCheck::everyLoginMakesOneCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<LoginOutcome::Result>("result");
    QTest::addColumn<bool>("againstTheAccountsHash"); // false: against a hash of no account

    using Result = LoginOutcome::Result;
    QTest::newRow("unknown name") << QStringLiteral("nobody") << QStringLiteral("admin") << Result::Rejected
                                  << false;
    QTest::newRow("unknown Chinese name")
        << QStringLiteral("张三") << QStringLiteral("密码") << Result::Rejected << false;
    QTest::newRow("hashed account, wrong password")
        << QStringLiteral("admin") << QStringLiteral("Admin") << Result::Rejected << true;
    QTest::newRow("hashed account, right password")
        << QStringLiteral("admin") << QStringLiteral("admin") << Result::Accepted << true;
    QTest::newRow("clear account, wrong password")
        << QStringLiteral("clear") << QStringLiteral("secret") << Result::Rejected << false;
    QTest::newRow("clear account, right password")
        << QStringLiteral("clear") << QStringLiteral("Secret") << Result::Accepted << false;
    QTest::newRow("damaged hash") << QStringLiteral("damaged") << QStringLiteral("admin") << Result::Rejected
                                  << false;
}

void TestLoginCheck::everyLoginMakesOneCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(LoginOutcome::Result, result);
    QFETCH(bool, againstTheAccountsHash);
    ProgramFolder folder;
    const store::Value level = store::Value::integer(1);
    testsupport::writeUserTable(
        folder, {
                    {QStringLiteral("admin"), m_adminHash, level},
                    {QStringLiteral("clear"), QStringLiteral("Secret"), level},
                    {QStringLiteral("damaged"), m_adminHash + QStringLiteral("A").repeated(40), level},
                });

    CheckRecorder recorder;
    QCOMPARE(app::checkLogin(name, password).result, result);
    QCOMPARE(recorder.checks().size(), std::size_t(1));
    const Check& check = recorder.checks().front();
    QCOMPARE(check.typed, password);
    QCOMPARE(check.hashed == m_adminHash, againstTheAccountsHash);
    // The same limits as a stored hash: the check costs what an account's check costs.
    QCOMPARE(limitsOf(check.hashed), limitsOf(m_adminHash));
    QVERIFY2(check.hashed.startsWith(QLatin1String("$argon2id$v=19$m=")), qPrintable(check.hashed));
}

QTEST_MAIN(TestLoginCheck)
#include "tst_logincheck.moc"
