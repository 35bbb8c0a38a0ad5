#pragma once

#include "AsRunFile.h"
#include "nvClock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;
class TGeneralDataSet;

// Keeps a data set equal to today's as-run file of a folder while Zentor appends to it. Only
// the bytes past the last complete line are read, under the shared lock Zentor's log writer
// respects, so a batch is never seen half written; a last line without its line end waits for
// it. A file that shrank or was replaced (size trimming renames it) is read again whole; at
// midnight the new day's file takes over. A file watcher says when to look, and a short poll
// catches what the watcher misses (a file not there yet, a network folder).
// Lives on the thread of the set's owner.
class TAsRunFollower final : public QObject
{
    Q_OBJECT

public:
    // The clock says which day it is.
    TAsRunFollower(TGeneralDataSet& set, const QString& folder, std::shared_ptr<IClock> clock,
                   QObject* parent = nullptr);
    ~TAsRunFollower() override;

    int PollIntervalMs = 1000;

    // Reads today's file whole and starts following it; Stop ends following, the rows stay.
    void Start();
    void Stop();
    bool Following() const { return m_following; }
    // Looks at the file once: emits RowsAppended or Reloaded when the set changed.
    void Poll();

    QString Folder() const { return m_folder; }
    // Today's file, followed whether it exists yet or not.
    QString FileName() const { return m_fileName; }
    // The last trouble reading the file, empty once a read succeeds.
    QString ErrorText() const { return m_error; }

    // The as-run file name of a day in a folder: "yyyyMMdd_Zentor_Log.Txt".
    static QString DayFileName(const QString& folder, const QDate& day);

signals:
    // Records [first, first + count) were added at the end of the set.
    void RowsAppended(int first, int count);
    // The set was emptied and filled again (new day, file cut short or replaced).
    void Reloaded();
    void ErrorChanged(const QString& text);

private:
    enum class TChange
    {
        None,
        Appended,
        Reloaded
    };
    // Takes what is new in the file into the set; first: where appended rows begin.
    TChange ReadNew(int* first);
    void Restart(const QString& fileName);
    void Watch();
    void SetError(const QString& text);

    TGeneralDataSet& m_set;
    QString m_folder;
    std::shared_ptr<IClock> m_clock;
    QString m_fileName;
    QDate m_day;
    TAsRunFileReader m_reader;
    TAsRunFileState m_state;
    qint64 m_offset = 0; // bytes of complete lines taken into the set
    bool m_following = false;
    bool m_polling = false;
    QString m_error;
    QFileSystemWatcher* m_watcher;
    QTimer* m_timer;
};
