#pragma once

#include "ffDictionary.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct TffTaskStatus
{
    bool Finished = false;
    qint64 RecsTotal = 0;
    qint64 RecsRead = 0;
    int PercentDone = 0;
    QString Error; // empty when the task succeeded (or has not finished)
};

// A long engine task (restructure or pack) that runs on a thread of its own, with a
// connection of its own, in one transaction: it either completes or leaves the table as it
// was. The caller polls Status() until Finished.
class TffTask
{
public:
    ~TffTask();
    TffTask(const TffTask&) = delete;
    TffTask& operator=(const TffTask&) = delete;

    // fieldMap entries are "NewField=OldField"; an empty map maps fields of the same name.
    static std::shared_ptr<TffTask> StartRestructure(const QString& path, int lockWaitMs, const QString& table,
                                                     const TffDataDictionary& oldDictionary,
                                                     const TffDataDictionary& newDictionary, const QStringList& fieldMap);

    TffTaskStatus Status() const;
    // Waits until the task has finished and returns its final status.
    TffTaskStatus Wait();

private:
    TffTask() = default;
    void Run(const QString& path, int lockWaitMs, const QString& table, const TffDataDictionary& oldDictionary,
             const TffDataDictionary& newDictionary, const QStringList& fieldMap);
    void SetProgress(qint64 read, qint64 total);

    mutable std::mutex m_lock;
    TffTaskStatus m_status;
    std::thread m_thread;
};
