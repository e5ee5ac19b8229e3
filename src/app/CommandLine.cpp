/*
 * Turns the argument list into one decision (run, answer or refuse) and writes the answers that
 * need no window. readCommandLine walks the arguments once and stops at the first it must refuse;
 * only a walk that reaches the end asks dataFolderArgument for the --data folder.
 * answerCommandLine then gives an exit status, or no value when the run goes on. Arguments are
 * decoded from the local 8-bit encoding, and text is written in the same one.
 */
#include "app/CommandLine.h"

#include "app/DataFolder.h"
#include "app/FormServices.h"
#include "app/ProgramInfo.h"

#include <QByteArray>

#include <array>

namespace app {

namespace {

// DataFolder.cpp has its own copy of this spelling. The two must change together: the walk here
// only skips the option, and dataFolderArgument reads it.
const QString DataOption = QStringLiteral("--data");
const QString DatabaseOption = QStringLiteral("--db");
const QString VersionOption = QStringLiteral("--version");
const QString HelpOption = QStringLiteral("--help");

struct QtOption {
    const char* name; // without its leading dash
    bool takesValue;
    bool joinable = false; // the value may also follow a "=", as in -style=fusion
};

// The options QGuiApplication and QApplication take out of the arguments themselves, with one
// dash or two.
constexpr std::array QtOptions = {
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},    QtOption{"session", true},
    QtOption{"style", true, true},     QtOption{"stylesheet", true, true},
    QtOption{"reverse", false},        QtOption{"widgetcount", false},
};

// How many arguments from `index` on are one of Qt's options: 0 when the argument is none.
int qtOptionLength(const QStringList& arguments, int index)
{
    // Two dashes are cut to one, so --style and -style match the same entry.
    QString option = arguments[index];
    if (option.startsWith(QLatin1String("--")))
        option.remove(0, 1);
    if (!option.startsWith(QLatin1Char('-')))
        return 0;
    option.remove(0, 1);
    for (const QtOption& known : QtOptions) {
        const QLatin1String name(known.name);
        // An option whose value is missing counts as none of Qt's and is then refused: "-platform"
        // as the last argument gives 0, "-platform offscreen" gives 2.
        if (option == name)
            return known.takesValue ? (index + 1 < arguments.size() ? 2 : 0) : 1;
        if (known.joinable && option.startsWith(name + QLatin1Char('=')))
            return 1;
    }
    return 0;
}

void writeText(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    // Flushed at once, so that a start-up problem is on the terminal before its message box opens.
    std::fflush(stream);
}

} // namespace

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine readCommandLine(const QStringList& arguments)
{
    CommandLine line;
    // Starts at 1 because the first argument is the executable.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == DataOption) {
            ++i; // the folder, whatever it looks like; read with the option below
            continue;
        }
        if (argument.startsWith(DataOption + QLatin1Char('=')))
            continue;
        if (argument == DatabaseOption || argument.startsWith(DatabaseOption + QLatin1Char('='))) {
            const bool joined = argument != DatabaseOption;
            // The joined form drops the option and its "=". The other form takes the next argument
            // whatever it looks like, so "--db --help" yields "--help" as the address. "--db=" and
            // a final "--db" both end up empty and are refused.
            const QString url = joined ? argument.mid(DatabaseOption.size() + 1)
                                       : (i + 1 < arguments.size() ? arguments[++i] : QString());
            if (url.isEmpty()) {
                line.request = CommandLine::Request::Refuse;
                line.refusal =
                    QStringLiteral("选项 --db 后面需要数据库地址(postgresql://用户@主机/数据库)。");
                return line;
            }
            // A later --db replaces an earlier one, whereas the first --data wins.
            line.databaseUrl = url;
            continue;
        }
        // The walk goes on after either option, so a bad argument further along still turns the
        // request into Refuse.
        if (argument == VersionOption || argument == HelpOption) {
            // The first of the two is answered.
            if (line.request == CommandLine::Request::Run)
                line.request = argument == VersionOption ? CommandLine::Request::ShowVersion
                                                         : CommandLine::Request::ShowHelp;
            continue;
        }
        if (const int taken = qtOptionLength(arguments, i)) {
            // The loop adds the last step itself: "-style fusion" at index 3 takes 2, so i becomes
            // 4 here and 5 on the next round.
            i += taken - 1;
            continue;
        }
        line.request = CommandLine::Request::Refuse;
        line.refusal = argument.startsWith(QLatin1Char('-'))
                           ? QStringLiteral("无法识别的选项 %1。").arg(argument)
                           : QStringLiteral("多余的参数 %1。").arg(argument);
        return line;
    }
    // A --data without a folder leaves the request unchanged and shows only in dataProblem, which
    // the caller has to check before running.
    line.dataFolder = dataFolderArgument(arguments, &line.dataProblem);
    return line;
}

// Kept by hand: an option added to readCommandLine must be added here too, as both --help and a
// refusal print this text.
QString usageText()
{
    return QStringLiteral(
        "用法：quillon [选项]\n"
        "启动 Quillon 学生信息管理程序。\n"
        "\n"
        "选项：\n"
        "  --data DIR, --data=DIR  使用文件夹 DIR 中的数据表和设置文件；该文件夹不存在"
        "或其中没有数据表时，\n"
        "                          先建立它并放入随程序提供的数据表\n"
        "  --db URL, --db=URL      使用 PostgreSQL 数据库 URL(postgresql://用户@主机/数据库)"
        "中的数据表，\n"
        "                          而不是数据文件夹中的文件；也可写在 UserDefault.ini 的 "
        "[Database] Url=\n"
        "                          中。密码不写在地址里，而是来自 ~/.pgpass 或服务器自身的"
        "身份验证\n"
        "  --version               显示版本号后退出\n"
        "  --help                  显示本说明后退出\n"
        "\n"
        "另可使用 Qt 的标准选项，如 -style、-platform。\n");
}

QString versionText()
{
    return programName() + QLatin1Char(' ') + programVersion();
}

std::optional<int> answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err)
{
    switch (line.request) {
    case CommandLine::Request::Run:
        return std::nullopt;
    case CommandLine::Request::ShowVersion:
        writeText(out, versionText() + QLatin1Char('\n'));
        return 0;
    case CommandLine::Request::ShowHelp:
        writeText(out, usageText());
        return 0;
    case CommandLine::Request::Refuse:
        writeText(err, QStringLiteral("quillon: %1\n\n").arg(line.refusal) + usageText());
        return ExitUsage;
    }
    return std::nullopt;
}

void reportStartupProblem(const QString& problem)
{
    writeText(stderr, QStringLiteral("quillon: %1\n").arg(problem));
    ShowMsg(problem, MsgInformation);
}

} // namespace app
