#pragma once
// A private world for GUI tests: temporary HOME and XDG folders (so no test
// sees the user's database, keyring or running program), no session bus, no
// version-check or identification address. Made before the application object.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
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
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "CORVANE_VERSION_URL", "CORVANE_PRODUCT_URL", "CORVANE_NETID_DEMO_URL",
                                 "CORVANE_NETID_CLASSIFY_URL", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QString Root() const { return Dir_.path(); }
    // Where the device database lives for these folders.
    QString DatabasePath() const { return Dir_.path() + "/data/Quillon/Corvane/Corvane.DB"; }

private:
    static void Set(const char* name, const QString& value) { ::setenv(name, value.toLocal8Bit().constData(), 1); }
    QTemporaryDir Dir_;
};

}
