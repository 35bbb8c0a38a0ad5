#include "AsRunFollower.h"

#include "DevEx_GeneralDataSrc.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

TAsRunFollower::TAsRunFollower(TGeneralDataSet& set, const QString& folder, std::shared_ptr<IClock> clock,
                               QObject* parent)
    : QObject(parent)
    , m_set(set)
    , m_folder(folder)
    , m_clock(std::move(clock))
    , m_watcher(new QFileSystemWatcher(this))
    , m_timer(new QTimer(this))
{
    // Zentor holds the lock for one batch only: a busy file is simply looked at again on the
    // next turn, never waited for here.
    m_reader.LockWaitMs = 0;
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TAsRunFollower::Poll);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TAsRunFollower::Poll);
    connect(m_timer, &QTimer::timeout, this, &TAsRunFollower::Poll);
}

TAsRunFollower::~TAsRunFollower() = default;

QString TAsRunFollower::DayFileName(const QString& folder, const QDate& day)
{
    return QDir(folder).filePath(day.toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral("_Zentor_Log.Txt"));
}

void TAsRunFollower::Start()
{
    m_following = true;
    m_day = m_clock->Now().date();
    Restart(DayFileName(m_folder, m_day));
    m_timer->start(PollIntervalMs);
}

void TAsRunFollower::Stop()
{
    m_following = false;
    m_timer->stop();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
}

void TAsRunFollower::Restart(const QString& fileName)
{
    m_fileName = fileName;
    m_offset = 0;
    m_state = TAsRunFileState();
    m_set.Clear();
    Watch();
    int first = 0;
    ReadNew(&first);
    emit Reloaded();
}

void TAsRunFollower::Watch()
{
    // A file renamed away or not made yet is not watched; its folder tells when it appears.
    const QStringList files = m_watcher->files();
    for (const QString& f : files) {
        if (f != m_fileName)
            m_watcher->removePath(f);
    }
    if (!m_watcher->directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher->addPath(m_folder);
    if (!m_watcher->files().contains(m_fileName) && QFileInfo::exists(m_fileName))
        m_watcher->addPath(m_fileName);
}

void TAsRunFollower::SetError(const QString& text)
{
    if (text == m_error)
        return;
    m_error = text;
    emit ErrorChanged(text);
}

void TAsRunFollower::Poll()
{
    // The signals below reach views that may run the event loop; a watcher or timer turn that
    // comes in meanwhile must not read the same bytes a second time.
    if (!m_following || m_polling)
        return;
    m_polling = true;
    const QDate today = m_clock->Now().date();
    int first = 0;
    TChange change = TChange::Reloaded;
    if (today != m_day) {
        m_day = today;
        m_fileName = DayFileName(m_folder, m_day);
        m_offset = 0;
        m_state = TAsRunFileState();
        m_set.Clear();
        ReadNew(&first);
    } else {
        change = ReadNew(&first);
    }
    m_polling = false;
    if (change == TChange::Reloaded)
        emit Reloaded();
    else if (change == TChange::Appended)
        emit RowsAppended(first, m_set.RecordCount() - first);
}

TAsRunFollower::TChange TAsRunFollower::ReadNew(int* first)
{
    Watch();
    *first = m_set.RecordCount();
    if (!QFileInfo::exists(m_fileName)) {
        // Not written yet today, or moved away: what was shown is gone with it.
        SetError(QString());
        const bool hadRows = m_offset > 0;
        m_offset = 0;
        m_state = TAsRunFileState();
        if (!hadRows)
            return TChange::None;
        m_set.Clear();
        return TChange::Reloaded;
    }
    QByteArray bytes;
    TAsRunFileState state;
    if (!m_reader.ReadTail(m_fileName, m_offset, &bytes, &state)) {
        // A batch being written is no trouble: the next turn reads it.
        if (!m_reader.Busy())
            SetError(m_reader.ErrorText());
        return TChange::None;
    }
    SetError(QString());
    TChange change = TChange::Appended;
    const bool replaced =
        m_state.Size >= 0 && (state.Inode != m_state.Inode || state.Device != m_state.Device);
    if (replaced || state.Size < m_offset) {
        m_offset = 0;
        m_set.Clear();
        *first = 0;
        change = TChange::Reloaded;
        if (!m_reader.ReadTail(m_fileName, 0, &bytes, &state)) {
            m_state = TAsRunFileState();
            SetError(m_reader.ErrorText());
            return change;
        }
    }
    m_state = state;
    // Only complete lines are taken; the rest is read again once its line end is there.
    const qsizetype complete = bytes.lastIndexOf('\n') + 1;
    if (complete == 0)
        return change == TChange::Reloaded ? change : TChange::None;
    bytes.truncate(complete);
    m_offset += complete;
    const int added = m_reader.AppendBytes(m_set, std::move(bytes), m_fileName);
    return added > 0 || change == TChange::Reloaded ? change : TChange::None;
}
