#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A pair of connected pseudo-terminals from socat: what is written to one is read from the
// other. Stopped when it goes.
class TSocatPair
{
public:
    TSocatPair();
    ~TSocatPair();
    bool Start();
    QString First() const { return m_first; }
    QString Second() const { return m_second; }
    // The terminal settings of a device as `stty -a` prints them, split into words
    // ("-crtscts", "ixon", "speed", ...); empty when stty fails.
    static QStringList TerminalSettings(const QString& device);

private:
    QProcess m_process;
    QString m_first;
    QString m_second;
};

// A simulator program driven through its console: lines in, everything it prints kept.
// Stopped when it goes.
class TSimulatorProcess
{
public:
    TSimulatorProcess();
    ~TSimulatorProcess();
    void Stop();
    // A console line: a report to play or a "!" command.
    void Send(const QString& line);
    // Everything it printed so far.
    QString Output();

protected:
    QProcess m_process;
    QString m_output;
};

// zentor-hostsim in TCP mode on free loopback ports.
class THostSimProcess : public TSimulatorProcess
{
public:
    // extra: further options, such as "--files DIR" or "--empty-transfers".
    bool Start(const QStringList& extra = {}, int textPort = 0);
    // Serial mode on the device.
    bool StartSerial(const QString& device, const QStringList& extra = {});
    int TextPort() const { return m_textPort; }
    int XfrPort() const { return m_xfrPort; }

private:
    int m_textPort = 0;
    int m_xfrPort = 0;
};

// zentor-rdssim on a free loopback port or a serial device.
class TRdsSimProcess : public TSimulatorProcess
{
public:
    bool Start(const QStringList& args);
    int Port() const { return m_port; }
    // The commands it received, in order.
    QStringList Commands();

private:
    int m_port = 0;
};
