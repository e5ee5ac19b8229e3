// The program's icon, built in and given to every window by the program's own application
// object: the login window, the main window, a child window's frame in the main window (which
// would otherwise draw Qt's logo) and a message box carry it in every size shipped.

#include <QtTest>

#include <QFile>
#include <QMdiSubWindow>
#include <QMessageBox>

#include "app/QuillonApplication.h"
#include "support/GuiTestSupport.h"
#include "windows/frmLogin.h"

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(std::function<QIcon()>)

namespace {

const QList<int> IconSizes = {16, 32, 48, 64, 128, 256};

QString builtInIcon(int size)
{
    return QStringLiteral(":/icons/quillon-%1.png").arg(size);
}

// A pixmap holds its pixels premultiplied: compare both that way.
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shippedIconsAreBuiltIn();
    void everyWindowCarriesTheIcon_data();
    void everyWindowCarriesTheIcon();

private:
    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestWindowIcon::init()
{
    m_folder = std::make_unique<testsupport::ProgramFolder>();
}

void TestWindowIcon::cleanup()
{
    m_window.reset();
    m_main.reset();
    m_folder.reset();
}

void TestWindowIcon::shippedIconsAreBuiltIn()
{
    const QString shipped = QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/../packaging/icons/quillon-%1.png");
    for (int size : IconSizes) {
        QFile builtIn(builtInIcon(size));
        QFile original(shipped.arg(size));
        QVERIFY2(builtIn.open(QIODevice::ReadOnly), qPrintable(builtIn.fileName()));
        QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(original.fileName()));
        QCOMPARE(builtIn.readAll(), original.readAll());
    }
}

void TestWindowIcon::everyWindowCarriesTheIcon_data()
{
    QTest::addColumn<std::function<QIcon()>>("iconOf");

    QTest::newRow("login window") << std::function<QIcon()>([this] {
        m_window = std::make_unique<app::frmLogin>();
        m_window->show();
        return m_window->windowIcon();
    });
    QTest::newRow("main window") << std::function<QIcon()>([this] {
        m_main = testsupport::showMainWindow(app::ChildWindowRegistry());
        return m_main->windowIcon();
    });
    QTest::newRow("child window in the main window") << std::function<QIcon()>([this] {
        app::ChildWindowRegistry registry;
        registry.add(QStringLiteral("frmClass"), [] { return new QWidget; });
        m_main = testsupport::showMainWindow(std::move(registry));
        QMdiSubWindow* child = m_main->openChild(QStringLiteral("frmClass"));
        return child ? child->windowIcon() : QIcon();
    });
    QTest::newRow("message box") << std::function<QIcon()>([this] {
        m_window = std::make_unique<QMessageBox>(QMessageBox::Information, QString(), QStringLiteral("提示"));
        return m_window->windowIcon();
    });
}

void TestWindowIcon::everyWindowCarriesTheIcon()
{
    QFETCH(std::function<QIcon()>, iconOf);
    const QIcon icon = iconOf();
    QVERIFY(!icon.isNull());
    for (int size : IconSizes) {
        const QImage expected(builtInIcon(size));
        QVERIFY(!expected.isNull());
        QCOMPARE(icon.actualSize(QSize(size, size)), QSize(size, size));
        QCOMPARE(comparable(icon.pixmap(QSize(size, size)).toImage()), comparable(expected));
    }
}

// The suite runs inside the program's own application object, which sets the icon.
int main(int argc, char** argv)
{
    app::QuillonApplication application(argc, argv);
    TestWindowIcon test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowicon.moc"
