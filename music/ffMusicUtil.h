#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TffTable;
class IOperatorUI;

// The progress window of a music job; thin, and absent in headless runs.
class IMusicProgress
{
public:
    virtual ~IMusicProgress() = default;
    virtual void Show(const QString& text, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void Close() = 0;
};

// The music systems whose exports can be imported, by import type.
namespace MusicSystems {
inline constexpr int kCount = 4;
QString Name(int type);
QString Extension(int type);
QString Description(int type);
QString Filter(int type);
} // namespace MusicSystems

// Imports a music scheduler's export into the MUSIC table, replacing its rows or merging by
// cart number, empties the table and rewrites titles and artists in proper or upper case. One
// object per job; its messages and error count are read by the caller. Main thread only.
class TffMusicImportClass
{
public:
    explicit TffMusicImportClass(IOperatorUI* operatorUI = nullptr, IMusicProgress* progress = nullptr);

    QStringList Messages;
    int ErrorCount = 0;
    bool Append = false;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    bool fImportMusicFile(const QString& fileName, int importType, bool showProgress, bool append, TffTable* table);
    bool fImportMusicAsk(const QString& fileName, int importType, TffTable* table);
    bool fEmptyMusicTable(TffTable* table, bool resetErrorCount, bool showProgress);
    // mode 0 proper case, 1 upper case.
    void pCapitalizeMusic(int mode, TffTable* table, bool showProgress);

    bool pImportNVMVer01(const QString& fileName, bool showProgress);
    bool pImportGenericCCC(const QString& fileName, bool showProgress);
    bool pImportPOWERGOLD(const QString& fileName, bool showProgress);

    // How many items pass between two progress updates.
    static int ProgressStep(int count);

private:
    void Add(const QString& message);
    bool CheckTable(TffTable* table);
    bool RunReader(int importType, const QString& fileName, bool showProgress);
    // A known import type and a file that opens; checked before the table is touched.
    bool CheckSource(const QString& fileName, int importType);
    // Empties the table and imports the file in one transaction, kept only when both succeed.
    bool ReplaceMusic(const QString& fileName, int importType, bool showProgress, bool resetErrorCount,
                      bool showEmptyProgress);
    void WriteSong(const QString& cart, const QString& title, const QString& artist, const char* reader);
    void Begin();
    void Renew();
    void Finish();
    void Progress(bool show, int position);
    QString Stamp();

    IOperatorUI* m_operator;
    IMusicProgress* m_progress;
    TffTable* m_table = nullptr;
    int m_fields[4] = {0, 1, 2, 3}; // CartNo, Title, Artist, Misc
    QString m_stamp;
    // A replacing import holds one transaction: the readers neither commit nor start their own.
    bool m_holdTransaction = false;
    // Songs the reader wrote to the table in this job.
    int m_songsWritten = 0;
};
