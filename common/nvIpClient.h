#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QFile;
class QTcpSocket;

// A TCP client to an address "host:port". In line mode every received line (CR LF removed)
// is one ReadLine event; in stream mode every received byte goes to the stream file. It can
// keep a time-stamped event log of its own. Lives on the thread that made it.
class TnvLineClient final : public QObject
{
    Q_OBJECT

public:
    enum class TMode
    {
        Line,
        Stream
    };

    explicit TnvLineClient(TMode mode, QObject* parent = nullptr);
    ~TnvLineClient() override;

    TMode Mode;
    bool EventLogEnabled = false;
    QString EventLogFile;
    QString EventLogDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // A line longer than this is handed over cut to this length; the rest of it is dropped.
    int MaxLineLength = 65536;

    // Connects asynchronously; throws std::invalid_argument for an address that is not
    // "host:port".
    void Connect(const QString& address);
    bool Connected() const;
    bool Connecting() const;
    void Disconnect();
    // Drops the connection at once, without waiting for the peer.
    void Abort();
    bool Send(const QString& text);
    // Where the bytes of stream mode go; the client does not own the file.
    void SetStreamFile(QFile* file) { m_stream = file; }
    qint64 BytesReceived() const { return m_received; }
    QString Address() const { return m_address; }
    void WriteEventLog(const QString& text);
    // "host:port" split; false when the text is not such an address.
    static bool ParseAddress(const QString& address, QString* host, quint16* port);

signals:
    void ReadLine(const QString& line);
    void StatusConnected();
    void StatusDisconnected(qint64 bytesReceived);
    // Stream mode: bytes were written to the stream file; total counts all of this connection.
    void StreamBytes(qint64 total);
    void Error(const QString& text);

private:
    void OnReadyRead();

    QTcpSocket* m_socket;
    QFile* m_stream = nullptr;
    QByteArray m_buffer;
    bool m_skipToLineEnd = false;
    qint64 m_received = 0;
    QString m_address;
    bool m_wasConnected = false;
};
