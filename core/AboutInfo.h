#pragma once

#include "Settings.h"

#include <QStringList>

class TMainController;

// What the About box's node "Zentor Application Info" tells support staff, gathered once when
// the box opens so the lines are a plain function of it.
struct TAboutInfoState
{
    double UpTimeDays = 0;
    bool RemoteDb = false; // the database's remote transport is serving
    QString RemoteName;
    TPostingSettings Posting;
    TFtpSettings Ftp;
    int ComPort = 1; // the host's, serial mode
    QString HostAddress;
    QString HostTextPort;
    QString HostXfrPort;
    int RdsEncoder = 0;
    int RdsSendOptions = 0;
    bool RdsBlockMode = false;
    int RdsBlockInterval = 2;
    bool RdsWorker = false; // the connection lines are told only while the worker runs
    int RdsCommMode = 0;
    int RdsComPort = 1;
    int RdsBaudRate = 9600;
    QString RdsAddress;
    int RdsPort = 10001;
    int MusicRecords = 0;
};

QStringList ZentorAppInfoLines(const TAboutInfoState& state);
// The state as the controller, its workers and "Zentor.ini" have it now.
TAboutInfoState AboutInfoStateOf(TMainController& controller);
