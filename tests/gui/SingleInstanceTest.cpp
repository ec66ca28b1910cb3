/*
 * Tests the single-instance machinery: a server listening on a named local channel, clients that
 * send typed text messages to it, and the install-marker files that TInstallMutex locks. Client
 * sends run on a helper thread while the test thread keeps processing events, so the server in the
 * same process can accept and read. The last test starts the real program twice with posix_spawn.
 * It checks that the second copy exits with 0 while the first keeps running until SIGTERM ends it.
 */
#include "GuiTestEnv.h"
#include "gui/InstallMutex.h"
#include "gui/SingleInstance.h"
#include "tests/TestEmulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;

namespace {

// Sends from another thread, as a second process would, while this thread
// serves the server's events.
bool SendFromThread(const QString& name, quint32 type, const QString& text)
{
    // sent is written by the client thread and read only after join, so it needs no atomic; done
    // is polled from this thread and is atomic.
    bool sent = false;
    std::atomic<bool> done{false};
    std::thread client([&] {
        sent = SingleInstance::Send(name, type, text);
        done = true;
    });
    // qWaitFor runs this thread's event loop, which lets the server accept and read; its result is
    // ignored because join waits for the client anyway.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    client.join();
    return sent;
}

// Writes arbitrary bytes on the channel, bypassing Send's encoding, so broken frames can reach the
// server; if connecting fails within 2000 ms, nothing is written.
void WriteRawFromThread(const QString& name, const QByteArray& bytes)
{
    std::atomic<bool> done{false};
    std::thread client([&] {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::ChannelPath(name));
        if (socket.waitForConnected(2000)) {
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
        }
        done = true;
    });
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    client.join();
}

// This build's program, started the way ctest starts the suites: through the
// emulator of a cross build, directly otherwise. Started with posix_spawn, not
// QProcess, whose clone() flags the user-mode emulator refuses.
class TProgram {
public:
    // The emulator setting is a semicolon-separated list, so "a;b" puts a and b before the program
    // path; an empty setting leaves the program path as argv[0].
    explicit TProgram(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> args;
        for (const QString& part : QString::fromUtf8(CORVANE_TEST_EMULATOR).split(';', Qt::SkipEmptyParts))
            args.push_back(part.toStdString());
        args.push_back(CORVANE_PROGRAM_PATH);
        args.insert(args.end(), arguments.begin(), arguments.end());
        // argv points into the strings of args, so args must stay alive and unchanged until
        // posix_spawn returns.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so argv[0] must be a usable path; on failure Pid_ = -1
        // makes Started false and the destructor do nothing.
        if (::posix_spawn(&Pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            Pid_ = -1;
    }
    ~TProgram()
    {
        // A child still running is killed and reaped, so no process outlives the test.
        if (Running()) {
            ::kill(Pid_, SIGKILL);
            ::waitpid(Pid_, &Status_, 0);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    bool Started() const { return Pid_ > 0; }
    bool Running()
    {
        // WNOHANG polls without blocking; once the child is reaped its pid must not be waited on
        // again, which Ended_ records.
        if (Pid_ > 0 && !Ended_ && ::waitpid(Pid_, &Status_, WNOHANG) == Pid_)
            Ended_ = true;
        return Pid_ > 0 && !Ended_;
    }
    // Success needs both the wait to finish in time and the child to be reaped.
    bool WaitForEnd(int ms) { return QTest::qWaitFor([this] { return !Running(); }, ms) && Ended_; }
    void Terminate() { ::kill(Pid_, SIGTERM); }
    // The exit code of a program that ended by itself, -1 for one a signal ended.
    int ExitCode() const { return Ended_ && WIFEXITED(Status_) ? WEXITSTATUS(Status_) : -1; }

private:
    pid_t Pid_ = -1;
    int Status_ = 0;
    bool Ended_ = false;
};

// Whether another descriptor could take the file's exclusive lock now.
bool CanLockExclusively(const QString& path)
{
    // A missing file returns false, the same as a file someone holds locked.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock locks belong to the open file description, so this fresh descriptor conflicts even
    // with locks held in this process; LOCK_NB reports instead of blocking.
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

} // namespace

class TSingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void messagesReachTheServer();
    void malformedMessagesAreDropped();
    void staleChannelCountsAsNoInstance();
    void installMarkersHeldWhileAlive();
    void secondProcessHandsOverAndEnds();
};

void TSingleInstanceTest::messagesReachTheServer()
{
    const QString name = "CorvaneTestA";
    QVERIFY(SingleInstance::IsFirstInstance(name));
    TSingleInstanceServer server;
    QVERIFY(server.Start(name));
    QSignalSpy spy(&server, &TSingleInstanceServer::MessageQueued);
    QVERIFY(SendFromThread(name, SingleInstance::MsgShowApp, QString()));
    QTRY_COMPARE(spy.count(), 1);
    // MsgShowApp arrives as type 0 and empty text.
    QCOMPARE(spy[0][0].value<quint32>(), 0u);
    QCOMPARE(spy[0][1].toString(), QString());
    // Non-ASCII text checks that the text survives the round trip through its byte encoding.
    QVERIFY(SendFromThread(name, 7, QString::fromUtf8("grüße")));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].value<quint32>(), 7u);
    QCOMPARE(spy[1][1].toString(), QString::fromUtf8("grüße"));
    // A second server on the same channel is refused; the first keeps working.
    TSingleInstanceServer second;
    QVERIFY(!second.Start(name));
    QVERIFY(SendFromThread(name, 0, QString()));
    QTRY_COMPARE(spy.count(), 3);
    server.Stop();
    // Stop removes the socket file, so a later start finds no instance.
    QVERIFY(!QFile::exists(SingleInstance::ChannelPath(name)));
    QVERIFY(SingleInstance::IsFirstInstance(name));
}

void TSingleInstanceTest::malformedMessagesAreDropped()
{
    const QString name = "CorvaneTestB";
    TSingleInstanceServer server;
    QVERIFY(server.Start(name));
    QSignalSpy spy(&server, &TSingleInstanceServer::MessageQueued);
    // The header built here is two little-endian 32-bit words, type then text length; a length of
    // MaxTextBytes + 1 must make the server drop the message.
    QByteArray oversized(8, '\0');
    qToLittleEndian<quint32>(0, oversized.data());
    qToLittleEndian<quint32>(SingleInstance::MaxTextBytes + 1, oversized.data() + 4);
    WriteRawFromThread(name, oversized + QByteArray(64, 'x'));
    QByteArray cut = SingleInstance::Encode(0, "abcdef");
    cut.chop(3); // the connection closes before the text is complete
    WriteRawFromThread(name, cut);
    WriteRawFromThread(name, QByteArray("\x01\x02\x03", 3)); // not even a header
    // A fixed wait is used because the check is that no signal arrives, which QTRY cannot express.
    QTest::qWait(200);
    QCOMPARE(spy.count(), 0);
    // Two messages on one connection both arrive.
    WriteRawFromThread(name, SingleInstance::Encode(3, "a") + SingleInstance::Encode(0, QString()));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].value<quint32>(), 3u);
    QCOMPARE(spy[1][0].value<quint32>(), 0u);
}

void TSingleInstanceTest::staleChannelCountsAsNoInstance()
{
    // A socket file left by a program that died: nobody listens on it.
    const QString name = "CorvaneTestC";
    const QByteArray path = SingleInstance::ChannelPath(name).toLocal8Bit();
    // Binding without listen leaves a socket file with no listener, as a dead program would.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The struct is zeroed and strncpy copies at most size minus one bytes, so sun_path stays
    // NUL-terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QString::fromLocal8Bit(path)));
    // A file with no listener must count as no instance, and Start must be able to take over that
    // path.
    QVERIFY(SingleInstance::IsFirstInstance(name));
    TSingleInstanceServer server;
    QVERIFY(server.Start(name));
    QSignalSpy spy(&server, &TSingleInstanceServer::MessageQueued);
    QVERIFY(SendFromThread(name, 0, QString()));
    QTRY_COMPARE(spy.count(), 1);
}

void TSingleInstanceTest::installMarkersHeldWhileAlive()
{
    // The pid in the name keeps concurrent test runs from sharing marker files.
    const std::string name = "CorvaneTest-" + std::to_string(::getpid());
    const QString local = QString::fromStdString(TInstallMutex::LocalPath(name));
    const QString global = QString::fromStdString(TInstallMutex::GlobalPath(name));
    QVERIFY(local.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    {
        TInstallMutex first(name);
        // The global marker must admit a second holder, while an exclusive lock from elsewhere
        // still fails.
        TInstallMutex second(name); // another instance (another user) may hold them too
        QVERIFY(first.LocalHandle() != 0);
        QVERIFY(first.GlobalHandle() != 0);
        QVERIFY(second.GlobalHandle() != 0);
        QVERIFY(!CanLockExclusively(local));
        QVERIFY(!CanLockExclusively(global));
    }
    // Leaving the scope destroys both holders and releases the locks; the files themselves remain,
    // so they are removed by hand.
    QVERIFY(CanLockExclusively(local));
    QVERIFY(CanLockExclusively(global));
    QFile::remove(local);
    QFile::remove(global);
}

void TSingleInstanceTest::secondProcessHandsOverAndEnds()
{
    // Settings that keep the program off the network, in its database.
    const QString db = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quillon/Corvane/Corvane.DB";
    QVERIFY(QDir().mkpath(QFileInfo(db).path()));
    sqlite3* handle = nullptr;
    QCOMPARE(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
    // INSERT OR REPLACE lets a rerun succeed against a database left by an earlier run.
    QCOMPARE(sqlite3_exec(handle,
                          "CREATE TABLE IF NOT EXISTS CONFIG (NAME NOT NULL PRIMARY KEY, VALUE);"
                          "INSERT OR REPLACE INTO CONFIG VALUES ('AdvDhcpMonitor', 0), ('AutoUpdateEnabled', 0),"
                          "('AdvOnlineRecog', 0), ('GenIfName', 'no-such-adapter');",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(handle);

    const QString channel = SingleInstance::ChannelPath("Corvane");
    // A leftover channel file at this point would put the test in an unknown state before the
    // first program starts.
    QVERIFY(!QFile::exists(channel));
    TProgram first({});
    QVERIFY(first.Started());
    // The channel file appearing shows the first program has started its server; 15 s allows for a
    // slow or emulated start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(channel), 15000);
    const QString localMarker = QString::fromStdString(TInstallMutex::LocalPath("Corvane"));
    QVERIFY(!CanLockExclusively(localMarker));

    // With the first program alive, the second, given -scan, must end by itself with 0 and leave
    // the first running.
    TProgram second({"-scan"});
    QVERIFY(second.WaitForEnd(15000));
    QCOMPARE(second.ExitCode(), 0);
    QVERIFY(first.Running());

    // A message of another type is read and dropped; the program goes on.
    QVERIFY(SingleInstance::Send("Corvane", 9, "ignored"));
    QTest::qWait(300);
    QVERIFY(first.Running());

    // The end of the session: SIGTERM quits cleanly.
    first.Terminate();
    QVERIFY(first.WaitForEnd(15000));
    QCOMPARE(first.ExitCode(), 0);
    // A clean shutdown must remove the socket file and release the local marker.
    QVERIFY(!QFile::exists(channel));
    QVERIFY(CanLockExclusively(localMarker));
}

int main(int argc, char** argv)
{
    // env is constructed before the application object and destroyed after it, since locals are
    // destroyed in reverse order.
    test::TGuiTestEnv env;
    QCoreApplication app(argc, argv);
    TSingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
