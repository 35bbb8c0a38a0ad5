#pragma once

#include "nvSerialPort.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

// The eight status lights of the host COM port: the modem lines and line state, polled while
// the port is open, and a light for data received and sent since the last poll.
class TComStatusLights final : public QObject
{
    Q_OBJECT

public:
    enum TLight
    {
        Break,
        CTS,
        DCD,
        DSR,
        Error,
        Ring,
        ReceiveData,
        SendData
    };
    static constexpr int kCount = 8;
    // "Break", "CTS", "DCD", "DSR", "Error", "Ring", "Receive Data", "Send Data".
    static QString Hint(int light);

    explicit TComStatusLights(QObject* parent = nullptr);

    // The port followed; null follows none (all lights off).
    void Attach(TnvSerialPort* port);
    // Where the lines are read; by default the attached port (tests give their own).
    void SetLineSource(std::function<TModemLines()> source) { m_source = std::move(source); }
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    void Start();
    // Stops polling and puts every light out.
    void Stop();
    bool Running() const { return m_timer.isActive(); }
    void Poll();
    bool Lit(int light) const { return m_lit[static_cast<size_t>(light)]; }

signals:
    void Changed();

private:
    void Set(const std::array<bool, kCount>& lit);

    QPointer<TnvSerialPort> m_port;
    std::function<TModemLines()> m_source;
    QTimer m_timer;
    std::array<bool, kCount> m_lit{};
    bool m_received = false;
    bool m_sent = false;
    QMetaObject::Connection m_rx;
    QMetaObject::Connection m_tx;
};
