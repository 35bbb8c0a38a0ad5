/*
 * Drives eight on/off lights from a timer. Each Poll reads the modem lines from the line source or
 * the attached port and adds whether data came in or went out since the previous poll, then clears
 * those two marks. Set emits Changed only when some light differs, so steady lines cost no signal.
 * Attach moves the data signals to a new port, and Stop puts every light out.
 */
#include "ComStatusLights.h"

QString TComStatusLights::Hint(int light)
{
    static const char* const hints[kCount] = {"Break", "CTS",  "DCD",          "DSR",
                                              "Error", "Ring", "Receive Data", "Send Data"};
    return light >= 0 && light < kCount ? QString::fromLatin1(hints[light]) : QString();
}

TComStatusLights::TComStatusLights(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &TComStatusLights::Poll);
}

void TComStatusLights::Attach(TnvSerialPort* port)
{
    disconnect(m_rx);
    disconnect(m_tx);
    m_port = port;
    m_received = m_sent = false;
    if (port) {
        m_rx = connect(port, &TnvSerialPort::DataReceived, this, [this] { m_received = true; });
        m_tx = connect(port, &TnvSerialPort::DataSent, this, [this] { m_sent = true; });
    }
}

void TComStatusLights::Start()
{
    m_timer.start();
    Poll();
}

void TComStatusLights::Stop()
{
    m_timer.stop();
    m_received = m_sent = false;
    Set({});
}

void TComStatusLights::Poll()
{
    std::array<bool, kCount> lit{};
    // A line source counts as an open port, so tests can light the lamps without a real port.
    const bool open = m_source ? true : (m_port && m_port->IsOpen());
    if (open) {
        const TModemLines lines = m_source ? m_source() : m_port->ModemLines();
        lit[Break] = lines.Break;
        lit[CTS] = lines.CTS;
        lit[DCD] = lines.DCD;
        lit[DSR] = lines.DSR;
        lit[Error] = lines.Error;
        lit[Ring] = lines.Ring;
        lit[ReceiveData] = m_received;
        lit[SendData] = m_sent;
    }
    // Clearing here makes the two data lights show only the interval just ended.
    m_received = m_sent = false;
    Set(lit);
}

void TComStatusLights::Set(const std::array<bool, kCount>& lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    emit Changed();
}
