#pragma once

#include <QString>

// The engine's event log: one line per event, "date time", the tick count right-aligned in 12
// columns, the thread id right-aligned in 8, and the message. Before each write a file that
// has grown beyond its cap is cut down to its last 1024 KB.
class TffEventLog
{
public:
    QString FileName;
    bool Enabled = false;
    qint64 MaxSizeBytes = 10 * 1024 * 1024;

    // False when the line could not be written (or the log is off).
    bool WriteString(const QString& message);
};

// The in-process engine. SQLite needs no server, so starting and stopping the engine only
// records the state and reports it to the event log; databases open on their own.
class TffServerEngine
{
public:
    enum class TState
    {
        Inactive,
        Started,
        Stopped
    };

    explicit TffServerEngine(TffEventLog* eventLog = nullptr)
        : m_eventLog(eventLog)
    {
    }

    void Startup();
    void Shutdown();
    TState State() const { return m_state; }
    bool Active() const { return m_state == TState::Started; }

private:
    TffEventLog* m_eventLog;
    TState m_state = TState::Inactive;
};
