#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns POSIX signals into a Qt signal on the thread that created the watcher: the handler
// only writes the signal number to a socket pair, the event loop reads it. A signal that came
// several times before the loop read it is reported once. One watcher per process.
class TUnixSignalWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit TUnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~TUnixSignalWatcher() override;

signals:
    void SignalReceived(int signalNumber);

private:
    void ReadSignal();

    QSocketNotifier* m_notifier = nullptr;
};
