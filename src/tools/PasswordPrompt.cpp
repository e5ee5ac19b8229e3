#include "tools/PasswordPrompt.h"

#include "accounts/PasswordHashing.h"
#include "accounts/UserAccounts.h"

#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace tools {

namespace {

enum class LineRead { Line, EndOfInput, TooLong, Failed };

void writePrompt(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

#ifdef _WIN32

bool atTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

int readByte(char* c)
{
    return _read(_fileno(stdin), c, 1);
}

// The console's echo is off while the object lives, and typed text arrives as UTF-8.
class EchoOff {
public:
    EchoOff() : m_input(GetStdHandle(STD_INPUT_HANDLE))
    {
        if (m_input == INVALID_HANDLE_VALUE || !GetConsoleMode(m_input, &m_mode))
            return;
        m_codePage = GetConsoleCP();
        m_active = SetConsoleMode(m_input, m_mode & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
        SetConsoleCP(CP_UTF8);
    }
    ~EchoOff()
    {
        if (m_input == INVALID_HANDLE_VALUE || m_codePage == 0)
            return;
        if (m_active)
            SetConsoleMode(m_input, m_mode);
        SetConsoleCP(m_codePage);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE m_input;
    DWORD m_mode = 0;
    UINT m_codePage = 0;
    bool m_active = false;
};

#else

bool atTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

int readByte(char* c)
{
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<int>(n);
    }
}

// A signal that ends or stops the tool while the echo is off must not leave the terminal mute.
termios savedTerminal;
termios quietTerminal;
volatile std::sig_atomic_t echoIsOff = 0;
constexpr int RestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void restoreTerminalAndDie(int signalNumber)
{
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Ctrl+Z: the shell gets the terminal back with its echo, and the prompt takes it without
// echo again once the tool is continued.
extern "C" void restoreTerminalAndStop(int)
{
    const int savedErrno = errno;
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    struct sigaction stop = {};
    struct sigaction ours = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGTSTP);
    // The signal is blocked while its handler runs; unblocked, it stops the tool right here.
    sigprocmask(SIG_UNBLOCK, &stopSignal, nullptr);
    std::raise(SIGTSTP);
    // SIGCONT: on again. The terminal may have been changed meanwhile; its new state is the one
    // to give back at the end.
    sigprocmask(SIG_BLOCK, &stopSignal, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (echoIsOff && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        quietTerminal = savedTerminal;
        quietTerminal.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal);
    }
    errno = savedErrno;
}

// The terminal's echo is off while the object lives.
class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        for (std::size_t i = 0; i < std::size(RestoringSignals); ++i) {
            struct sigaction action = {};
            action.sa_handler =
                RestoringSignals[i] == SIGTSTP ? restoreTerminalAndStop : restoreTerminalAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(RestoringSignals[i], &action, &m_previous[i]);
            // A signal the tool was started to ignore (a job without job control) stays ignored.
            if (m_previous[i].sa_handler == SIG_IGN)
                sigaction(RestoringSignals[i], &m_previous[i], nullptr);
        }
        m_handlersInstalled = true;

        quietTerminal = savedTerminal;
        quietTerminal.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
        echoIsOff = 1; // before the change: restoring an unchanged terminal is harmless
        // Input typed ahead was echoed before the prompt; it is dropped, not taken as the password.
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quietTerminal) != 0)
            echoIsOff = 0;
    }
    ~EchoOff()
    {
        if (echoIsOff) {
            tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
            echoIsOff = 0;
        }
        if (m_handlersInstalled) {
            for (std::size_t i = 0; i < std::size(RestoringSignals); ++i)
                sigaction(RestoringSignals[i], &m_previous[i], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction m_previous[std::size(RestoringSignals)] = {};
    bool m_handlersInstalled = false;
};

#endif

// One line of standard input, byte by byte: nothing stays behind in a stdio buffer.
LineRead readLine(std::string& line)
{
    line.clear();
    bool readAny = false;
    for (;;) {
        char c = 0;
        const int n = readByte(&c);
        if (n < 0)
            return LineRead::Failed;
        if (n == 0) {
            if (!readAny)
                return LineRead::EndOfInput;
            break;
        }
        readAny = true;
        if (c == '\n')
            break;
        // One byte more than a password may hold, for the CR of a CR LF line end.
        if (line.size() > MaxPasswordBytes) {
            accounts::wipeSecret(&c, 1);
            return LineRead::TooLong;
        }
        line.push_back(c);
        accounts::wipeSecret(&c, 1);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() > MaxPasswordBytes ? LineRead::TooLong : LineRead::Line;
}

PasswordInput judge(LineRead read, const SecretLine& password)
{
    switch (read) {
    case LineRead::EndOfInput:
        return PasswordInput::NoInput;
    case LineRead::TooLong:
        return PasswordInput::TooLong;
    case LineRead::Failed:
        return PasswordInput::Failed;
    case LineRead::Line:
        break;
    }
    if (password.bytes().empty())
        return PasswordInput::Empty;
    // The login box takes typed text only: a password it cannot receive could never be used.
    if (!accounts::isTypedText(password.bytes()))
        return PasswordInput::NotText;
    return PasswordInput::Read;
}

} // namespace

SecretLine::SecretLine()
{
    m_bytes.reserve(MaxPasswordBytes + 2);
}

SecretLine::~SecretLine()
{
    accounts::wipeSecret(m_bytes);
}

PasswordInput readNewPassword(std::string_view accountName, SecretLine& password)
{
    if (!atTerminal()) {
        const LineRead read = readLine(password.buffer());
        return judge(read, password);
    }

    SecretLine again;
    PasswordInput first;
    PasswordInput second;
    {
        const EchoOff quiet;
        writePrompt("New password for " + std::string(accountName) + ": ");
        const LineRead firstRead = readLine(password.buffer());
        first = judge(firstRead, password);
        writePrompt("\n");
        if (first != PasswordInput::Read)
            return first;
        writePrompt("Retype the new password: ");
        const LineRead secondRead = readLine(again.buffer());
        second = judge(secondRead, again);
        writePrompt("\n");
    }
    if (second == PasswordInput::NoInput || second == PasswordInput::Failed)
        return second;
    return again.bytes() == password.bytes() ? PasswordInput::Read : PasswordInput::Mismatch;
}

} // namespace tools
