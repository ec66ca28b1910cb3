/*
 * Lets a second launch reach the first one through a per-user local socket derived from a channel
 * name. Each message is an 8-byte header, holding the type and the text length as little-endian
 * 32-bit values, followed by UTF-8 text. IsFirstInstance tries to deliver MsgShowApp and treats
 * failure as being first. The server side probes the path and removes a stale socket before it
 * listens. Accept adopts each connection, and ReadFrom cuts complete frames out of the stream and
 * emits each one as MessageQueued.
 */
#include "gui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace corvane {

namespace {
constexpr int HeaderBytes = 8;
// A client that connects and then says nothing is dropped after this long.
constexpr int IdleClientMs = 5000;
}

QString SingleInstance::ChannelPath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime directory is per-user. The temporary-directory fallback appends the uid, so for
    // uid 1000 the result is "<temp>/name-1000".
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + name;
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid());
}

// Example: type 1 with text "ab" gives 01 00 00 00 02 00 00 00 followed by 'a' and 'b'.
QByteArray SingleInstance::Encode(std::uint32_t type, const QString& text)
{
    const QByteArray body = text.toUtf8();
    QByteArray out(HeaderBytes, '\0');
    qToLittleEndian<quint32>(type, out.data());
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), out.data() + 4);
    return out + body;
}

// Returns false on a connection timeout, a short write or a write timeout. The wait for the
// disconnect does not affect the result.
bool SingleInstance::Send(const QString& name, std::uint32_t type, const QString& text, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(ChannelPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray data = Encode(type, text);
    if (socket.write(data) != data.size())
        return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::IsFirstInstance(const QString& name)
{
    // A delivered message means another instance is listening and has been asked to show itself.
    return !Send(name, MsgShowApp, QString());
}

TSingleInstanceServer::TSingleInstanceServer(QObject* parent) : QObject(parent) {}

TSingleInstanceServer::~TSingleInstanceServer()
{
    Stop();
}

bool TSingleInstanceServer::Start(const QString& name)
{
    Stop();
    Name_ = name;
    Server_ = new QLocalServer(this);
    // Restricts the socket to the user who created it.
    Server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = SingleInstance::ChannelPath(name);
    // Listening replaces an existing socket file, so a channel another
    // instance still serves must be left alone; a file left by a process that
    // died is removed.
    QLocalSocket probe;
    probe.connectToServer(path);
    // Half a second to tell a live server from a socket file left behind.
    const bool live = probe.waitForConnected(500);
    probe.abort();
    if (live || (QFile::exists(path) && !QLocalServer::removeServer(path)) || !Server_->listen(path)) {
        delete Server_;
        Server_ = nullptr;
        return false;
    }
    connect(Server_, &QLocalServer::newConnection, this, &TSingleInstanceServer::Accept);
    return true;
}

void TSingleInstanceServer::Stop()
{
    if (!Server_)
        return;
    Server_->close(); // removes the socket file
    delete Server_;
    Server_ = nullptr;
}

bool TSingleInstanceServer::Active() const
{
    return Server_ && Server_->isListening();
}

void TSingleInstanceServer::Accept()
{
    while (QLocalSocket* socket = Server_->nextPendingConnection()) {
        // Parented to the server object, so any connection still open is deleted with it.
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Every accepted connection is aborted 5000 ms after acceptance, whether or not it has
        // sent anything.
        QTimer::singleShot(IdleClientMs, socket, [socket] { socket->abort(); });
        // Data may already be waiting when the client wrote before we accepted.
        ReadFrom(socket);
    }
}

void TSingleInstanceServer::ReadFrom(QLocalSocket* socket)
{
    for (;;) {
        if (socket->bytesAvailable() < HeaderBytes)
            return;
        char header[HeaderBytes];
        // peek leaves a partial frame buffered until it is complete. Example: 10 bytes available
        // with a length of 4 returns and waits for 12.
        socket->peek(header, HeaderBytes);
        const quint32 type = qFromLittleEndian<quint32>(header);
        const quint32 length = qFromLittleEndian<quint32>(header + 4);
        // A declared length above MaxTextBytes ends the connection instead of waiting for that
        // many bytes.
        if (length > SingleInstance::MaxTextBytes) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (socket->bytesAvailable() < HeaderBytes + static_cast<qint64>(length))
            return; // the rest is on its way; a close before it drops the message
        socket->skip(HeaderBytes);
        const QByteArray body = socket->read(length);
        // The loop continues, so several frames that arrive in one read each emit their own
        // message.
        emit MessageQueued(type, QString::fromUtf8(body));
    }
}

}
