/*
 * Reads three kinds of music export (text lines with an '@' marker, 218-byte records after a
 * 256-byte header, and 1024-byte records with length-prefixed fields) and writes each song into
 * the music table as cart, title, artist and a Misc stamp. The entry points check the table,
 * choose between appending and replacing, and hand the file to RunReader, which picks one reader
 * by import type. The readers share Begin, WriteSong, Renew and Finish: Begin resolves field
 * indexes and opens a transaction, Renew is called every hundred items, and Finish commits the
 * last batch. Messages and ErrorCount collect on the object for the caller to read.
 */
#include "ffMusicUtil.h"

#include "ffEngine.h"
#include "ffTable.h"
#include "nvOperator.h"
#include "nvTextCodec.h"
#include "nvUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>
#include <stdexcept>

namespace {

// Keeps windows repainting during long jobs; without an application object there is no event loop
// to run, so nothing is done.
void LetMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// A text field of fixed width that ends at its first zero byte.
QString ZeroEnded(const char* data, int width)
{
    // memchr is bounded by width, so a field with no zero byte uses its full width and never reads
    // past it. Example: width 8 holding "AB12" then a zero gives n = 4.
    const void* zero = std::memchr(data, 0, static_cast<std::size_t>(width));
    const int n = zero ? static_cast<int>(static_cast<const char*>(zero) - data) : width;
    return nv::FromWin1252(data, n);
}

// A length-prefixed text field of a song record: the length byte, then up to width
// characters. A damaged length byte that claims more than the field holds must not pull the
// padding and the next field into this one; a zero byte is padding, never text.
QString Prefixed(const QByteArray& record, int offset, int width)
{
    // A record shorter than the offset yields an empty field instead of a read outside the buffer.
    if (offset >= record.size())
        return {};
    // The cast to unsigned char makes a length byte above 127 read as 128 to 255, not as a
    // negative number.
    const int length = static_cast<unsigned char>(record[offset]);
    const int available = static_cast<int>(record.size()) - offset - 1;
    // The length is clamped by the field's width and by the bytes left in the record. Example: a
    // length byte of 200 in the title field, whose width is 40, reads 40 bytes, and ZeroEnded then
    // stops at the first zero.
    return ZeroEnded(record.constData() + offset + 1, std::min(std::min(length, width), available));
}

// Where the song file's text fields start; each runs up to the next one. The cart field is
// the last one read, so it may take the rest of the record.
constexpr int kPgTitleAt = 4;
// Each width passed by the reader is the next offset minus this one minus the length byte: title
// 45 - 4 - 1 = 40, artist 168 - 45 - 1 = 122, cart 1024 - 168 - 1 = 855, of which the reader keeps
// the first four characters.
constexpr int kPgArtistAt = 45;
constexpr int kPgCartAt = 168;
constexpr int kPgRecordSize = 1024;

qint32 LittleEndian32(const char* p)
{
    // Built byte by byte, so the result does not depend on the host's byte order or on the
    // alignment of p. Example: bytes 01 00 00 00 give 1.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<qint32>(static_cast<quint32>(u[0]) | (static_cast<quint32>(u[1]) << 8)
                               | (static_cast<quint32>(u[2]) << 16) | (static_cast<quint32>(u[3]) << 24));
}

// Only ASCII a to z are raised, by 32; accented letters and all other characters pass through
// unchanged, unlike a locale-aware toUpper.
QString UpperAz(QString s)
{
    for (QChar& c : s) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return s;
}

} // namespace

namespace MusicSystems {

QString Name(int type)
{
    static const char* const names[] = {"Selector (CCC Export)", "MusicMaster (CCC Export)", "POWERGOLD", "Velkit Generic"};
    // Each of these four lookups indexes a parallel table by import type; a type outside 0 to
    // kCount - 1, such as -1 for no choice, gives an empty string.
    return type >= 0 && type < kCount ? QString::fromLatin1(names[type]) : QString();
}

QString Extension(int type)
{
    // Types 0 and 2 share an extension, so a file's extension cannot tell the two systems apart;
    // the import type chosen decides the reader.
    static const char* const ext[] = {"dat", "asc", "dat", "cmr"};
    return type >= 0 && type < kCount ? QString::fromLatin1(ext[type]) : QString();
}

QString Description(int type)
{
    static const char* const d[] = {"Selector (tm) music database exported in original CCC format.",
                                    "MusicMaster music database exported in original CCC format.",
                                    "POWERGOLD music database (SONG.DAT file).", "A music data file created by a Velkit utility."};
    return type >= 0 && type < kCount ? QString::fromLatin1(d[type]) : QString();
}

QString Filter(int type)
{
    // Each filter is a '|'-separated list of description and pattern pairs; FileDialogFilter in
    // the dialogs turns it into QFileDialog's form.
    static const char* const f[] = {"Selector Export (*.DAT)|*.dat|All Files (*.*)|*.*",
                                    "Music Master (*.ASC)|*.asc|All Files (*.*)|*.*",
                                    "POWERGOLD Export (*.DAT)|*.dat|All Files (*.*)|*.*",
                                    "Velkit Generic (*.CMR)|*.cmr|All Files (*.*)|*.*"};
    return type >= 0 && type < kCount ? QString::fromLatin1(f[type]) : QString();
}

} // namespace MusicSystems

TffMusicImportClass::TffMusicImportClass(IOperatorUI* operatorUI, IMusicProgress* progress)
    : m_operator(operatorUI)
    , m_progress(progress)
{
}

int TffMusicImportClass::ProgressStep(int count)
{
    // Bigger jobs report less often. Example: 80 items update every 10, 800 every 50, 5000 every
    // 100, giving 50 updates. The step is never zero, so the readers' i % step never divides by
    // zero, even for an empty file.
    if (count <= 100)
        return 10;
    if (count <= 500)
        return 25;
    if (count <= 1000)
        return 50;
    return 100;
}

void TffMusicImportClass::Add(const QString& message)
{
    // The time comes from Now, which a caller may replace to get fixed timestamps in the messages.
    Messages.append(Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [ffMusicUtil] ") + message);
}

QString TffMusicImportClass::Stamp()
{
    // Written with every song, to the minute: read from the clock once per batch of songs,
    // since reading the local time costs more than writing a row.
    if (m_stamp.isEmpty())
        m_stamp = QLocale::system().toString(Now(), QLocale::ShortFormat);
    // Begin and Renew clear m_stamp, so an import of 250 songs reads the clock about three times.
    return m_stamp;
}

bool TffMusicImportClass::CheckTable(TffTable* table)
{
    // A null or closed table is logged and counted as an error instead of being used; the entry
    // points call this before touching the table.
    if (table && table->Active())
        return true;
    Add(QStringLiteral("Dataset ") + (table ? table->TableName : QStringLiteral("(none)"))
        + QStringLiteral(" is not a FlashFiler table."));
    ++ErrorCount;
    return false;
}

void TffMusicImportClass::Progress(bool show, int position)
{
    if (show && m_progress)
        m_progress->SetPosition(position);
    // Events are processed even when no bar is shown, so the windows stay responsive either way.
    LetMessagesRun();
}

bool TffMusicImportClass::fImportMusicFile(const QString& fileName, int importType, bool showProgress, bool append,
                                           TffTable* table)
{
    // Reset here so the count the caller reads covers only this import.
    ErrorCount = 0;
    if (!CheckTable(table))
        return false;
    // Must be set before RunReader or ReplaceMusic, since Begin, WriteSong and the readers all
    // work on m_table.
    m_table = table;
    Append = append;
    // Appending has no delete and no surrounding transaction: Renew commits batches as the reader
    // goes, so rows written before a failure stay in the table.
    if (append) {
        Add(QStringLiteral("Auto-Update Start: Append new records."));
        return RunReader(importType, fileName, showProgress);
    }
    Add(QStringLiteral("Auto-Update Start: Do not append records."));
    // The unattended run replaces without showing the deletion's progress.
    return ReplaceMusic(fileName, importType, showProgress, true, false);
}

bool TffMusicImportClass::fImportMusicAsk(const QString& fileName, int importType, TffTable* table)
{
    ErrorCount = 0;
    if (!CheckTable(table))
        return false;
    m_table = table;
    bool append = false;
    // The question is asked only when there are rows to append to and an operator to ask; an empty
    // table, or no operator, means a replacing import.
    if (table->RecordCount() > 0 && m_operator) {
        const TModalResult answer =
            m_operator->MessageDlg(QStringLiteral("Do yu want to append the imported data?"), TMsgDlgType::mtConfirmation,
                                   TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel);
        // Cancel returns false with no message logged; Yes appends and No replaces.
        if (answer == TModalResult::mrCancel)
            return false;
        append = answer == TModalResult::mrYes;
    }
    Append = append;
    if (append) {
        Add(QStringLiteral("Import Start: Append new records."));
        return RunReader(importType, fileName, true);
    }
    Add(QStringLiteral("Import Start: Do not append records."));
    return ReplaceMusic(fileName, importType, true, false, true);
}

bool TffMusicImportClass::CheckSource(const QString& fileName, int importType)
{
    // Checked before any transaction or delete, so an unknown type or an unopenable file leaves
    // the table as it was; the message is added but ErrorCount is not raised.
    if (importType < 0 || importType >= MusicSystems::kCount) {
        Add(QStringLiteral("Unknown music import type %1. The music table was left unchanged.")
                .arg(importType));
        return false;
    }
    QFile f(fileName);
    // isFile rejects a directory or a missing path before open is tried; f is closed on return and
    // the reader opens the file again.
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) {
        Add(QStringLiteral("Unable to open the music import file: ") + fileName +
            QStringLiteral(". The music table was left unchanged."));
        return false;
    }
    return true;
}

bool TffMusicImportClass::ReplaceMusic(const QString& fileName, int importType, bool showProgress,
                                       bool resetErrorCount, bool showEmptyProgress)
{
    // The old songs go only when the new ones are in: a file that turns out to be unusable
    // must not leave the station with an empty music table.
    if (!CheckSource(fileName, importType))
        return false;
    TffDatabase& db = m_table->Database();
    bool ok = false;
    bool started = false;
    try {
        // Taken before the delete, so the no-songs check below fires only when there were songs to
        // lose.
        const bool hadSongs = m_table->RecordCount() > 0;
        db.StartTransaction();
        started = true;
        // While this is set, Begin finds the transaction open and reuses it, and Renew and Finish
        // leave it open, so the deletes and the inserts commit or roll back together.
        m_holdTransaction = true;
        m_songsWritten = 0;
        // A failed delete short-circuits, so the reader is never run on a half-emptied table.
        ok = fEmptyMusicTable(m_table, resetErrorCount, showEmptyProgress) &&
             RunReader(importType, fileName, showProgress);
        // Cleared before the commit so that later jobs on this object batch their commits
        // normally.
        m_holdTransaction = false;
        // An empty or foreign file reads "successfully" as no songs; the station's songs would
        // all go. Emptying the table is its own command.
        if (ok && hadSongs && m_songsWritten == 0) {
            Add(QStringLiteral("No songs were found in the music import file: ") + fileName + u'.');
            ++ErrorCount;
            ok = false;
        }
        if (ok)
            db.Commit();
    } catch (const std::exception& e) {
        // The delete and RunReader catch their own errors; what lands here comes from calls such
        // as StartTransaction or Commit.
        m_holdTransaction = false;
        Add(QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    if (!ok) {
        // Only a transaction of this import is rolled back, never one it found open.
        if (started && db.InTransaction()) {
            try {
                // A failing rollback is logged rather than thrown, so the failure message below is
                // still written and false returned.
                db.Rollback();
            } catch (const std::exception& e) {
                Add(QString::fromLocal8Bit(e.what()));
            }
        }
        Add(QStringLiteral("Music import failed, the music table was left unchanged."));
    }
    // Rewinds only when the table is open and browsing.
    if (m_table->Active() && m_table->State() == TDataSetState::dsBrowse)
        m_table->First();
    return ok;
}

bool TffMusicImportClass::RunReader(int importType, const QString& fileName, bool showProgress)
{
    try {
        switch (importType) {
        case 0:
        // Both CCC exports share one text layout and one reader.
        case 1:
            return pImportGenericCCC(fileName, showProgress);
        case 2:
            return pImportPOWERGOLD(fileName, showProgress);
        case 3:
            return pImportNVMVer01(fileName, showProgress);
        default:
            Add(QStringLiteral("Unknown music import type %1.").arg(importType));
            return false;
        }
    } catch (const std::exception& e) {
        // A reader that throws, as the CCC reader does on an open or read error, becomes a message
        // and false; the progress window is closed here because the reader did not reach its own
        // Close. ErrorCount is not raised.
        Add(QString::fromLocal8Bit(e.what()));
        if (m_progress && showProgress)
            m_progress->Close();
        return false;
    }
}

bool TffMusicImportClass::fEmptyMusicTable(TffTable* table, bool resetErrorCount, bool showProgress)
{
    if (resetErrorCount)
        ErrorCount = 0;
    if (!CheckTable(table))
        return false;
    const int count = table->RecordCount();
    // An empty table counts as success with no transaction, so replacing into an empty table goes
    // straight to the reader.
    if (count == 0) {
        Add(QStringLiteral("Table ") + table->TableName + QStringLiteral(" has no records, empty table process skipped."));
        return true;
    }
    const QString text = QStringLiteral("Deleting music. %1 records to process.").arg(count);
    Add(text);
    if (showProgress && m_progress)
        m_progress->Show(text, count);
    TffDatabase& db = table->Database();
    // Inside a replacing import the import's own transaction holds the deletes.
    const bool own = !db.InTransaction();
    bool ok = true;
    try {
        if (own)
            db.StartTransaction();
        const int step = ProgressStep(count);
        int deleted = 0;
        // The loop treats DeleteRows' result as the number of rows removed, stopping when it is
        // zero; progress advances by that number.
        while (int n = table->DeleteRows(step)) {
            deleted += n;
            Progress(showProgress, deleted);
        }
        if (own)
            db.Commit();
    } catch (const std::exception&) {
        // Only a transaction this call started is rolled back; inside ReplaceMusic the false
        // result makes ReplaceMusic roll back the whole import.
        if (own && db.InTransaction())
            db.Rollback();
        Add(QStringLiteral("Attempt to empty music table ") + table->TableName + QStringLiteral(" failed."));
        ++ErrorCount;
        ok = false;
    }
    if (showProgress && m_progress)
        m_progress->Close();
    if (table->Active() && table->State() == TDataSetState::dsBrowse)
        table->First();
    return ok;
}

void TffMusicImportClass::Begin()
{
    m_stamp.clear();
    const char* names[] = {"CartNo", "Title", "Artist", "Misc"};
    // Indexes are resolved by name, so a table with its columns in another order still gets each
    // value in the right field.
    for (int i = 0; i < 4; ++i)
        m_fields[i] = m_table->Dictionary().FieldIndex(QString::fromLatin1(names[i]));
    TffDatabase& db = m_table->Database();
    // Under ReplaceMusic the transaction already exists and is reused; an appending import starts
    // its own.
    if (!db.InTransaction())
        db.StartTransaction();
}

void TffMusicImportClass::Renew()
{
    m_stamp.clear();
    // Under a held transaction no intermediate commit happens, so a replacing import stays all or
    // nothing.
    if (m_holdTransaction)
        return;
    TffDatabase& db = m_table->Database();
    if (db.InTransaction())
        db.Commit();
    // Each batch is committed and a new transaction started. Example: 250 songs commit at 100 and
    // 200 here and the last 50 in Finish.
    db.StartTransaction();
}

void TffMusicImportClass::Finish()
{
    TffDatabase& db = m_table->Database();
    // Commits the last partial batch; under a held transaction ReplaceMusic commits or rolls back
    // instead.
    if (!m_holdTransaction && db.InTransaction())
        db.Commit();
    m_table->First();
}

void TffMusicImportClass::WriteSong(const QString& cart, const QString& title, const QString& artist, const char* reader)
{
    TffTable& t = *m_table;
    // A lambda, so the reader's name is formatted only when a failure is logged.
    const auto tag = [reader] { return QStringLiteral(" [") + QString::fromLatin1(reader) + u']'; };
    TffField cartNo = t.Fields(m_fields[0]);
    TffField titleField = t.Fields(m_fields[1]);
    TffField artistField = t.Fields(m_fields[2]);
    TffField misc = t.Fields(m_fields[3]);
    // Only an appending import looks the cart up; a match is edited in place, so a cart that
    // appears twice in the file updates the same row twice.
    if (Append && t.FindKey({cart})) {
        try {
            t.Edit();
            cartNo.SetAsString(cart);
            artistField.SetAsString(artist);
            titleField.SetAsString(title);
            // An existing Misc note is kept; only an empty one gets the "Updated:" stamp.
            if (misc.AsString().isEmpty())
                misc.SetAsString(QStringLiteral("Updated: ") + Stamp());
            t.Post();
            // Counts successful posts only; ReplaceMusic refuses a file that wrote none.
            ++m_songsWritten;
        } catch (const TffError& e) {
            // Only TffError is caught: the edit is cancelled, logged with cart and reader,
            // counted, and the import goes on with the next song.
            Add(QStringLiteral("Record edit failed.  CartNo: ") + cart + QStringLiteral(" Reason: ") + e.Message() + tag());
            t.Cancel();
            ++ErrorCount;
        }
        return;
    }
    try {
        t.Insert();
        cartNo.SetAsString(cart);
        artistField.SetAsString(artist);
        titleField.SetAsString(title);
        // A new row always gets the "Added:" stamp.
        misc.SetAsString(QStringLiteral("Added: ") + Stamp());
        t.Post();
        ++m_songsWritten;
    } catch (const TffError& e) {
        Add(QStringLiteral("Record insert failed.  CartNo: ") + cart + QStringLiteral(" Reason: ") + e.Message() + tag());
        t.Cancel();
        ++ErrorCount;
    }
}

bool TffMusicImportClass::pImportNVMVer01(const QString& fileName, bool showProgress)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Add(QStringLiteral("Unable to open the music data file: ") + fileName);
        return false;
    }
    if (f.size() == 0) {
        Add(QStringLiteral("File length of ") + fileName + QStringLiteral(" is zero."));
        return false;
    }
    // The header holds a little-endian 32-bit version followed, from byte 4, by a zero-ended
    // identity text of up to 200 bytes.
    const QByteArray header = f.read(256);
    if (header.size() != 256) {
        Add(QStringLiteral("Failed to read music data file header. [ ") + fileName + QStringLiteral(" ]"));
        return false;
    }
    const qint32 version = LittleEndian32(header.constData());
    const QString ident = ZeroEnded(header.constData() + 4, 200);
    if (version == 1 && ident != QStringLiteral("Music Data File Version 1")) {
        Add(QStringLiteral("Invalid music data file (%1) %2:%3").arg(fileName).arg(version).arg(ident));
        return false;
    }
    if (version != 1) {
        Add(QStringLiteral("Unknown version of music data file (%1) %2:%3").arg(fileName).arg(version).arg(ident));
        return false;
    }
    // Only whole records after the header count. Example: 1010 bytes give (1010 - 256) / 218 = 3,
    // and the 100 bytes left over are ignored.
    const int count = static_cast<int>((f.size() - 256) / 218);
    if (showProgress && m_progress) {
        // Each Show resets the bar to zero with a maximum of 100, so the positions below are
        // percentages.
        m_progress->Show(QStringLiteral("Counting music records to import."), 100);
        m_progress->Show(QStringLiteral("Importing music: %1 records to import.").arg(count), 100);
    }
    const int step = ProgressStep(count);
    bool ok = true;
    Begin();
    for (int i = 1; i <= count; ++i) {
        const QByteArray record = f.read(218);
        // A short read breaks out rather than returning, so Finish still commits or keeps the rows
        // written so far; under ReplaceMusic the false result rolls them back.
        if (record.size() != 218) {
            Add(QStringLiteral("Music data file read error: ") + f.errorString());
            ok = false;
            break;
        }
        // Cart is bytes 0 to 7, title 8 to 77, artist 78 to 147; the rest of each record is not
        // read.
        WriteSong(ZeroEnded(record.constData(), 8), ZeroEnded(record.constData() + 8, 70),
                  ZeroEnded(record.constData() + 78, 70), "pImportNVMVer01");
        if (i % 100 == 0)
            Renew();
        if (i % step == 0)
            Progress(showProgress, count > 0 ? i * 100 / count : 100);
    }
    Finish();
    if (showProgress && m_progress)
        m_progress->Close();
    if (ok)
        Add(QStringLiteral("Music imported from %1. %2 records processed. [pImportNVMVer01]").arg(fileName).arg(count));
    return ok;
}

bool TffMusicImportClass::pImportGenericCCC(const QString& fileName, bool showProgress)
{
    if (showProgress && m_progress)
        m_progress->Show(QStringLiteral("Counting music records to import."), 100);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Unable to open %1: %2").arg(fileName, f.errorString()).toStdString());
    int lines = 0;
    // A first pass counts non-blank lines; six lines are taken per song, so 600 lines give 100
    // songs. The bar's maximum is the line count and its positions are line numbers.
    while (!f.atEnd()) {
        if (!f.readLine().trimmed().isEmpty())
            ++lines;
    }
    const int songs = lines / 6;
    if (showProgress && m_progress)
        m_progress->Show(QStringLiteral("Importing music: %1 records to import.").arg(songs), lines);
    f.seek(0);
    const int step = ProgressStep(songs);
    int read = 0;
    Begin();
    try {
        while (!f.atEnd()) {
            QByteArray raw = f.readLine();
            // readLine returns an empty array on a read error; the end of the file is caught first
            // by atEnd.
            if (raw.isEmpty() && f.error() != QFileDevice::NoError)
                throw std::runtime_error(QStringLiteral("Unable to read %1: %2").arg(fileName, f.errorString()).toStdString());
            ++read;
            // Strips any trailing mix of CR and LF, so both line-end styles give the same text.
            while (raw.endsWith('\n') || raw.endsWith('\r'))
                raw.chop(1);
            const QString line = nv::FromWin1252(raw);
            // Only a line with '@' carries a song; other lines are counted but written nowhere.
            const qsizetype at = line.indexOf(u'@');
            if (at >= 0) {
                // Columns are relative to '@': with it at column 0, the cart is columns 1 to 4,
                // artist 7 to 43 and title 44 to 91; columns 5 and 6 are skipped.
                const QString cart = UpperAz(line.mid(at + 1, 4).trimmed());
                const QString artist = line.mid(at + 7, 37).trimmed();
                const QString title = line.mid(at + 44, 48).trimmed();
                WriteSong(cart, title, artist, "pImportGenericCCC");
            }
            // read counts every line, blank and non-song ones too, so batches are per hundred
            // lines, not per hundred songs.
            if (read % 100 == 0)
                Renew();
            if (read % step == 0)
                Progress(showProgress, read);
        }
    } catch (...) {
        // Commits the rows so far unless a replacing import holds the transaction, then lets the
        // exception reach RunReader.
        Finish();
        throw;
    }
    Finish();
    if (showProgress && m_progress) {
        m_progress->SetPosition(lines);
        m_progress->Close();
    }
    // The count reported is the six-lines-per-song estimate, not the songs written.
    Add(QStringLiteral("Music imported from %1. %2 records processed. [pImportGenericCCC]").arg(fileName).arg(songs));
    return true;
}

bool TffMusicImportClass::pImportPOWERGOLD(const QString& fileName, bool showProgress)
{
    std::vector<QByteArray> records;
    QString error;
    {
        QFile f(fileName);
        if (!f.exists()) {
            error = fileName + QStringLiteral(" does not exist.");
        } else if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Unable to read records from ") + fileName;
        } else {
            const qint64 total = f.size() / 1024;
            records.reserve(static_cast<std::size_t>(total));
            while (static_cast<qint64>(records.size()) < total) {
                const qint64 want = std::min<qint64>(50, total - static_cast<qint64>(records.size()));
                const QByteArray block = f.read(want * 1024);
                if (block.size() != want * 1024) {
                    error = QStringLiteral("Unable to read records from ") + fileName;
                    break;
                }
                for (qint64 i = 0; i < want; ++i)
                    records.push_back(block.mid(i * 1024, 1024));
            }
        }
    }
    // Load failures are returned, not thrown, and counted in ErrorCount.
    if (!error.isEmpty()) {
        Add(QStringLiteral("Unable to load the song data from: ") + fileName + QStringLiteral(". Error: ") + error);
        ++ErrorCount;
        return false;
    }
    const int count = static_cast<int>(records.size());
    Begin();
    if (showProgress && m_progress)
        m_progress->Show(QStringLiteral("Importing music: %1 records to import.").arg(count), count);
    const int step = ProgressStep(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray& r = records[static_cast<std::size_t>(i)];
        // Only records whose leading 32-bit value is zero are written; the others are passed over,
        // still counted in the total, and skip the Renew and progress steps.
        if (LittleEndian32(r.constData()) != 0)
            continue;
        WriteSong(Prefixed(r, kPgCartAt, kPgRecordSize - kPgCartAt - 1).left(4),
                  Prefixed(r, kPgTitleAt, kPgArtistAt - kPgTitleAt - 1),
                  Prefixed(r, kPgArtistAt, kPgCartAt - kPgArtistAt - 1), "pImportPOWERGOLD");
        // With i from 0 the first batch commits after the first song, then every hundred records.
        if (i % 100 == 0)
            Renew();
        if (i % step == 0)
            Progress(showProgress, i);
    }
    Finish();
    if (showProgress && m_progress) {
        m_progress->SetPosition(count);
        m_progress->Close();
    }
    Add(QStringLiteral("Music records imported from %1. %2 records processed. [pImportPOWERGOLD]").arg(fileName).arg(count));
    return true;
}

void TffMusicImportClass::pCapitalizeMusic(int mode, TffTable* table, bool showProgress)
{
    if (!CheckTable(table))
        return;
    const int count = table->RecordCount();
    const int step = ProgressStep(count);
    // Reset only after the table passes, so a failed check keeps its counted error.
    ErrorCount = 0;
    const QString text = (mode == 0 ? QStringLiteral("Proper-casing music. %1 records to process.")
                                    : QStringLiteral("Upper-casing music. %1 records to process."))
                             .arg(count);
    Add(text);
    if (showProgress && m_progress)
        m_progress->Show(text, count);
    TffDatabase& db = table->Database();
    // Upper-casing follows the system locale; proper-casing is left to nv::ProperCase.
    const QLocale locale = QLocale::system();
    try {
        // One transaction covers every row; any exception cancels the current edit and rolls back
        // the lot, so the table ends either fully recased or unchanged.
        db.StartTransaction();
        int i = 0;
        TffField title = table->FieldByName(QStringLiteral("Title"));
        TffField artist = table->FieldByName(QStringLiteral("Artist"));
        // Every row is edited and posted, even one whose text does not change.
        for (table->First(); !table->Eof(); table->Next()) {
            table->Edit();
            if (mode == 0) {
                title.SetAsString(nv::ProperCase(title.AsString()));
                artist.SetAsString(nv::ProperCase(artist.AsString()));
            } else {
                title.SetAsString(locale.toUpper(title.AsString()));
                artist.SetAsString(locale.toUpper(artist.AsString()));
            }
            table->Post();
            if (++i % step == 0)
                Progress(showProgress, i);
        }
        db.Commit();
    } catch (const std::exception&) {
        table->Cancel();
        if (db.InTransaction())
            db.Rollback();
        ++ErrorCount;
    }
    // Written even after a failure, with the full count; only ErrorCount tells the caller the job
    // failed.
    Add((mode == 0 ? QStringLiteral("Music Proper-Cased. %1 records processed. [pCapitalizeMusic]")
                   : QStringLiteral("Music UPPER-CASED. %1 records processed. [pCapitalizeMusic]"))
            .arg(count));
    table->First();
    if (showProgress && m_progress)
        m_progress->Close();
}
