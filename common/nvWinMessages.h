#pragma once

#include <QChar>
#include <QEvent>
#include <QString>

#include <memory>

class QObject;

// Workers, the host link and tool windows report to the controller by posting a message that
// carries a record. The sender allocates the record, the event owns it from then on, and the
// controller takes it out and frees it before acting on it. The message numbers identify the
// record kind and keep the numbers the records have always had.

inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_APP = 0x8000;
inline constexpr int WM_SERIALDATAPKT = WM_APP + 1350; // 34118
inline constexpr int WM_SERIALDATAERR = WM_APP + 1351; // 34119
inline constexpr int WM_IPSENDMSG = WM_APP + 1360;     // 34128
inline constexpr int WM_FTP_MESSAGE = WM_USER + 1460;  // 2484
inline constexpr int WM_NVMWINMSG = WM_USER + 1490;    // 2514
inline constexpr int WM_RDS_MESSAGE = WM_USER + 1600;  // 2624

struct TWinMessageRecord
{
    TWinMessageRecord();
    TWinMessageRecord(const TWinMessageRecord&);
    TWinMessageRecord& operator=(const TWinMessageRecord&) = default;
    virtual ~TWinMessageRecord();
    virtual int Message() const = 0;

    // Records alive in the process, so a leak or a record kept too long shows.
    static int LiveCount();
};

// A host packet or line, from the host link, the remote files window or the controller itself.
struct TWM_SERIALDATAPKT final : TWinMessageRecord
{
    QString Data;
    qint32 Code = 0;
    qint32 ByteCount = 0;
    QChar PktType;
    int Message() const override { return WM_SERIALDATAPKT; }
};

// ErrCode 1: text client, 2: transfer client, 4: transfer queue full.
struct TWM_SERIALDATAERR final : TWinMessageRecord
{
    qint32 ErrCode = 0;
    QString ErrMsg;
    int Message() const override { return WM_SERIALDATAERR; }
};

// A chat line from the chat window; UserName is the receiver of a private line.
struct TWM_IPSENDMSG final : TWinMessageRecord
{
    QString Text;
    bool Private = false;
    QString UserName;
    int Message() const override { return WM_IPSENDMSG; }
};

// A tool window was shown (State 1) or closed (State 0).
struct TWMNVMWINMSG final : TWinMessageRecord
{
    quint8 State = 0;
    QString FormClass;
    QString Extra;
    qint32 Value = -1;
    int Message() const override { return WM_NVMWINMSG; }
};

// A report of the FTP upload worker; MsgType 0 information, 1 error, 2 upload complete,
// 3 post success, 4 FTP error, 5 FTP service restart.
struct TWM_FTP_MESSAGE final : TWinMessageRecord
{
    quint32 ThreadID = 0;
    quint8 MsgType = 0;
    qint32 Value = 0;
    QString ItemID;
    QString Msg;
    int Message() const override { return WM_FTP_MESSAGE; }
};

// A report of the RDS worker; MsgType 0 error, 1 text sent, 2 status, 3 unrecognised reply.
struct TWM_RDS_MESSAGE final : TWinMessageRecord
{
    quint32 ThreadID = 0;
    quint8 MsgType = 0;
    qint32 Value = 0;
    QString ItemID;
    QString Msg;
    int Message() const override { return WM_RDS_MESSAGE; }
};

// The posted event; it owns its record until the receiver takes it.
class TWinMessageEvent final : public QEvent
{
public:
    static QEvent::Type EventType();

    explicit TWinMessageEvent(std::unique_ptr<TWinMessageRecord> record);

    int Message() const { return m_message; }
    std::unique_ptr<TWinMessageRecord> TakeRecord() { return std::move(m_record); }

private:
    int m_message;
    std::unique_ptr<TWinMessageRecord> m_record;
};

// Posts the record to the target; from any thread. Without a target the record is freed.
void PostWinMessage(QObject* target, std::unique_ptr<TWinMessageRecord> record);

// The record of the given kind, or null when the record is of another kind.
template <typename TRecord>
std::unique_ptr<TRecord> RecordAs(std::unique_ptr<TWinMessageRecord> record)
{
    if (auto* typed = dynamic_cast<TRecord*>(record.get())) {
        record.release();
        return std::unique_ptr<TRecord>(typed);
    }
    return nullptr;
}
