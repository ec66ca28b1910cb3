#pragma once
// A private world for GUI tests: temporary HOME and XDG folders (so no test
// sees the user's database, keyring or running program), no session bus, no
// version-check or identification address. Made before the application object.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace corvane::test {

class TGuiTestEnv {
public:
    TGuiTestEnv()
    {
        const QString root = Dir_.path();
        for (const char* sub : {"home", "run", "config", "data", "state", "cache"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Set("HOME", root + "/home");
        Set("XDG_RUNTIME_DIR", root + "/run");
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_STATE_HOME", root + "/state");
        Set("XDG_CACHE_HOME", root + "/cache");
        // Nothing of the developer's own configuration may reach a real server from a test.
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "CORVANE_VERSION_URL", "CORVANE_PRODUCT_URL",
              "CORVANE_WEB_URL", "CORVANE_NETID_DEMO_URL", "CORVANE_NETID_CLASSIFY_URL", "CORVANE_NETID_CAFILE",
              "CORVANE_RELAY_HOST", "CORVANE_RELAY_USER", "CORVANE_RELAY_KEY", "CORVANE_RELAY_SENDER"})
            qunsetenv(name);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QString Root() const { return Dir_.path(); }
    // Where the device database lives for these folders.
    QString DatabasePath() const { return Dir_.path() + "/data/Quillon/Corvane/Corvane.DB"; }

private:
    // Through Qt, under its environment lock: Qt Test's watchdog thread reads the
    // environment at the start of every test function.
    static void Set(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }
    QTemporaryDir Dir_;
};

}

// main() of a Qt Test suite that runs inside a TGuiTestEnv with the Qt dispatcher
// serving the background threads' hand-overs.
#define CORVANE_GUI_TEST_MAIN(TestClass)                                 \
    int main(int argc, char** argv)                                      \
    {                                                                    \
        corvane::test::TGuiTestEnv env;                                  \
        QApplication app(argc, argv);                                    \
        app.setQuitOnLastWindowClosed(false);                            \
        corvane::TQtMainThreadDispatcher dispatcher;                     \
        corvane::TQtMainThreadDispatcher::Install(&dispatcher);          \
        TestClass test;                                                  \
        return QTest::qExec(&test, argc, argv);                          \
    }
