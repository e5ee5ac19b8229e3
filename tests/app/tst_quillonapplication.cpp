// The program's own application object as the run has it: an exception out of an event
// handler, from a key press or from a call the event loop makes, is told to the user through
// the message seam and the run goes on without the handler's later save; a save past the
// file-size limit is refused with its reason instead of the signal ending the process.

#include <QtTest>

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/FormServices.h"
#include "app/QuillonApplication.h"
#include "app/TableAccess.h"
#include "store/StoreError.h"
#include "store/clsCurrentDb.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/SaveTestSupport.h"
#include "support/StoreTestSupport.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;

namespace {

// What a handler throws: a library error, the store's own error, or something that is no
// std::exception at all.
enum class Thrown { RuntimeError, StoreError, Other };

[[noreturn]] void throwOne(Thrown kind)
{
    switch (kind) {
    case Thrown::RuntimeError:
        throw std::runtime_error("班级名称 不能为空");
    case Thrown::StoreError:
        throw store::StoreError(store::ErrorKind::WriteRefused, "tblClass.xml",
                                "cannot write the new content");
    case Thrown::Other:
        throw 42;
    }
    throw 0;
}

// A window whose Enter handler fails before it saves: the save writes `m_file`.
class FailingWindow : public QWidget {
public:
    FailingWindow(Thrown thrown, QString file) : m_thrown(thrown), m_file(std::move(file))
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    int presses() const { return m_presses; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return)
            return QWidget::keyPressEvent(event);
        ++m_presses;
        throwOne(m_thrown);
        testsupport::writeAll(m_file, "saved"); // the step the failure must keep from happening
    }

private:
    Thrown m_thrown;
    QString m_file;
    int m_presses = 0;
};

} // namespace

Q_DECLARE_METATYPE(Thrown)

class TestQuillonApplication : public QObject {
    Q_OBJECT

private slots:
    void failedKeyHandlerIsReported_data();
    void failedKeyHandlerIsReported();
    void failedCallFromTheEventLoopIsReported();
    void saveBeyondTheFileSizeLimitIsRefused();
    void speaksChineseWhateverTheSystemLocale();
};

void TestQuillonApplication::failedKeyHandlerIsReported_data()
{
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("std::exception") << Thrown::RuntimeError << QStringLiteral("操作失败: 班级名称 不能为空");
    QTest::newRow("store error") << Thrown::StoreError
                                 << QStringLiteral("操作失败: tblClass.xml: cannot write the new content");
    QTest::newRow("not a std::exception") << Thrown::Other << QStringLiteral("操作失败: 未知错误");
}

void TestQuillonApplication::failedKeyHandlerIsReported()
{
    QFETCH(Thrown, thrown);
    QFETCH(QString, prompt);
    QVERIFY(qobject_cast<app::QuillonApplication*>(QCoreApplication::instance()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tblClass.xml"));
    QVERIFY(testsupport::writeAll(file, "old"));
    MessageRecorder messages;
    FailingWindow window(thrown, file);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(window.presses(), 1);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.prompt(0), prompt);
    QCOMPARE(messages.style(0), int(app::MsgInformation));
    QCOMPARE(testsupport::readAll(file), QByteArray("old"));

    // The window still takes keys and the loop still runs.
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(window.presses(), 2);
    QCOMPARE(messages.count(), 2);
    bool later = false;
    QTimer::singleShot(0, &window, [&later] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(testsupport::readAll(file), QByteArray("old"));
}

void TestQuillonApplication::failedCallFromTheEventLoopIsReported()
{
    // Queued calls and timers reach their receivers from the event loop itself, where no
    // caller of ours could catch.
    MessageRecorder messages;
    QObject receiver;
    int calls = 0;
    QTimer::singleShot(0, &receiver, [&calls] {
        ++calls;
        throwOne(Thrown::RuntimeError);
    });
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.prompt(0), QStringLiteral("操作失败: 班级名称 不能为空"));
    QTimer::singleShot(0, &receiver, [&calls] { ++calls; });
    QTRY_COMPARE(calls, 2);
    QCOMPARE(messages.count(), 1);
}

void TestQuillonApplication::saveBeyondTheFileSizeLimitIsRefused()
{
    ProgramFolder folder;
    folder.copyShippedTable(QStringLiteral("tblClass"));
    const QString table = folder.file(QStringLiteral("tblClass.xml"));
    const QByteArray before = testsupport::readAll(table);
    auto classes = store::Db().OpenXMl("tblClass");
    QVERIFY(classes);
    for (int i = 1; i <= 200; ++i) {
        classes->addNew();
        classes->setField("id", store::Value::integer(i));
        classes->setField("班级名称", store::Value::text("高一(" + std::to_string(i) + ")班"));
        classes->update();
    }

    // Room for the old table (and a copy of it), not for the new one.
    struct rlimit previous {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    struct rlimit small = previous;
    small.rlim_cur = rlim_t(before.size()) + 1024;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    MessageRecorder messages;
    const bool written = app::saveTableOrExplain(*classes, "tblClass");
    ::setrlimit(RLIMIT_FSIZE, &previous);

    QVERIFY(!written);
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.prompt(0).contains(QStringLiteral("无法写入该文件,原文件未改动")),
             qPrintable(messages.prompt(0)));
    QVERIFY2(messages.prompt(0).contains(QString::fromUtf8(std::strerror(EFBIG))),
             qPrintable(messages.prompt(0)));
    QCOMPARE(testsupport::readAll(table), before);
    QCOMPARE(savetest::temporariesIn(folder.path(), QStringLiteral("tblClass.xml")), QStringList());
}

// The suite runs inside the program's own application object, so that every event the tests
// deliver goes through its notify().
// The suite runs under LANG=C.UTF-8, as a desktop without a Chinese locale would.
void TestQuillonApplication::speaksChineseWhateverTheSystemLocale()
{
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().monthName(7), QStringLiteral("七月"));
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

int main(int argc, char** argv)
{
    app::QuillonApplication application(argc, argv);
    TestQuillonApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quillonapplication.moc"
