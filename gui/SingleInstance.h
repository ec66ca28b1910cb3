#pragma once
#include <QObject>
#include <QString>

#include <cstdint>

class QLocalServer;
class QLocalSocket;

namespace corvane {

// The local message channel that keeps one instance of the program per user.
// A message is a 32-bit type and a text; on the wire: the type and the text's
// byte length as little-endian 32-bit numbers, then the UTF-8 text. A second
// start sends type 0 with an empty text and ends; the running instance shows
// its window.
namespace SingleInstance {

inline constexpr std::uint32_t MsgShowApp = 0;
// Longest text accepted; a longer announced length marks a malformed message.
inline constexpr std::uint32_t MaxTextBytes = 64 * 1024;

// The channel's address for the calling user: a socket in the per-user
// runtime folder (XDG_RUNTIME_DIR), else in the temporary folder with the user
// id in its name, so that users of one machine never see each other's channel.
QString ChannelPath(const QString& name);

// Connects to the channel and sends one message; false when no server took it
// (none listening, connection refused, sending failed or timed out).
bool Send(const QString& name, std::uint32_t type, const QString& text, int timeoutMs = 2000);

// True when no running instance took the hand-over message (type 0, empty text).
bool IsFirstInstance(const QString& name);

// Encodes one message in the wire form above.
QByteArray Encode(std::uint32_t type, const QString& text);

}

// The server end, run by the main window on the user-interface thread.
// Complete messages are delivered through MessageQueued; malformed ones (an
// announced length above MaxTextBytes, a connection closed part-way) are dropped.
class TSingleInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstanceServer(QObject* parent = nullptr);
    ~TSingleInstanceServer() override;

    // Starts listening under `name`; false when the channel cannot be opened
    // (for example, another instance listens already).
    bool Start(const QString& name);
    void Stop();
    bool Active() const;
    QString ServerName() const { return Name_; }

signals:
    void MessageQueued(quint32 type, const QString& text);

private:
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    QLocalServer* Server_ = nullptr;
    QString Name_;
};

}
