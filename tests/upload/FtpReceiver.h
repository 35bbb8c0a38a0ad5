/*
 * Acts as a test sink for the upload worker. Each window-message event whose record is a
 * TWM_FTP_MESSAGE is copied into messages, and Count and Texts filter that list by type and by
 * exact or leading text. Other event types, and records that are not FTP messages, are ignored.
 */
#pragma once

#include "nvWinMessages.h"

#include <QObject>

#include <algorithm>
#include <vector>

// Collects what the upload worker posts to the main window.
class TReceiver final : public QObject
{
public:
    struct TMsg
    {
        quint32 ThreadID;
        int Type;
        int Value;
        QString ItemID;
        QString Text;
    };
    std::vector<TMsg> messages;

    // An empty text counts every message of the type.
    int Count(int type, const QString& text = {}) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const TMsg& m) {
            return m.Type == type && (text.isEmpty() || m.Text == text);
        }));
    }

    // The texts of one type whose start is given.
    QStringList Texts(int type, const QString& start = {}) const
    {
        QStringList out;
        for (const TMsg& m : messages) {
            if (m.Type == type && m.Text.startsWith(start))
                out.append(m.Text);
        }
        return out;
    }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != TWinMessageEvent::EventType())
            return;
        auto rec = RecordAs<TWM_FTP_MESSAGE>(static_cast<TWinMessageEvent*>(e)->TakeRecord());
        if (rec)
            messages.push_back({rec->ThreadID, rec->MsgType, rec->Value, rec->ItemID, rec->Msg});
    }
};
