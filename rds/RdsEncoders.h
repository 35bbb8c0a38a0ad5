#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The command sets of the nine RDS encoder models: the bytes of the initialisation, RadioText
// and PS commands, the PS blocks of software block mode, and what each model's replies mean.
// Every command is upper-cased (a to z only) and every line of it ends with CR.
namespace RdsEncoders {

inline constexpr int kModelCount = 9;

QString ModelName(int model);
QStringList BaudRates(int model);
QString DefaultBaudRate(int model);
bool TcpPossible(int model);      // 2, 7
bool DynamicPs(int model);        // 1, 2, 5, 6, 7, 8
bool BlockModeAllowed(int model); // 0, 1, 2, 5, 6, 7, 8

// A command to send (empty: nothing) and a line for the log (empty: none).
struct TCommand
{
    QByteArray Bytes;
    QString Log;
};

TCommand RDSInit(int model, int scrollRate);
// length: the cart's length as a fraction of a day.
TCommand RDSText(int model, const QString& text, double length);
TCommand RDSPSText(int model, const QString& text, bool blockMode);

// The PS blocks of a message; log is set when the message has no words.
QStringList pCreateBlocks(const QString& message, QString* log);
// Trimmed and centred in 8 characters (the odd space goes to the right); 8 or more unchanged.
QString CenterBlock(const QString& block);

struct TReply
{
    bool Error = false;      // the reply reports a failed command
    bool Password = false;   // the encoder asks for its password
    QString Log;             // the error line or the model's data line; empty for none
};
TReply CheckReply(int model, const QString& reply, bool tcp);

// Upper case for the letters a to z only.
QString UpperAscii(QString text);

} // namespace RdsEncoders
