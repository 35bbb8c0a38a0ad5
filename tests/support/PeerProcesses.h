#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A pair of connected pseudo-terminals from socat: what is written to one is read from the
// other. Stopped when it goes.
class TSocatPair
{
public:
    ~TSocatPair();
    bool Start();
    QString First() const { return m_first; }
    QString Second() const { return m_second; }

private:
    QProcess m_process;
    QString m_first;
    QString m_second;
};

// zentor-hostsim in TCP mode on free loopback ports. Stopped when it goes.
class THostSimProcess
{
public:
    ~THostSimProcess();
    // extra: further options, such as "--files DIR" or "--empty-transfers".
    bool Start(const QStringList& extra = {}, int textPort = 0);
    // Serial mode on the device.
    bool StartSerial(const QString& device, const QStringList& extra = {});
    void Stop();
    // A console line: a report to play or a "!" command.
    void Send(const QString& line);
    int TextPort() const { return m_textPort; }
    int XfrPort() const { return m_xfrPort; }
    // Everything it printed so far.
    QString Output();

private:
    QProcess m_process;
    QString m_output;
    int m_textPort = 0;
    int m_xfrPort = 0;
};

// zentor-rdssim on a free loopback port or a serial device. Stopped when it goes.
class TRdsSimProcess
{
public:
    ~TRdsSimProcess();
    bool Start(const QStringList& args);
    void Stop();
    void Send(const QString& line);
    int Port() const { return m_port; }
    QString Output();
    // The commands it received, in order.
    QStringList Commands();

private:
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};
