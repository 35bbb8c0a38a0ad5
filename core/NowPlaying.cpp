// The now-playing part of the controller: a play-start report becomes a category, a source,
// and the RDS text and billboard posts of the event; alternate messages rotate per category;
// the upload worker's confirmations become as-run entries.

#include "CartMask.h"
#include "CatalogueLookups.h"
#include "LogFacade.h"
#include "Main.h"
#include "MainView.h"
#include "OutputsWiring.h"
#include "PostingText.h"
#include "RdsTextQueue.h"
#include "dbSchema.h"
#include "dmDB.h"
#include "dmFTP_Thread.h"
#include "ffEngine.h"
#include "ffTable.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

namespace {

const QString kMaestro = QStringLiteral("Maestro");
const QString kMusicDB = QStringLiteral("MusicDB");
const QString kInventory = QStringLiteral("Inventory");
const QString kAltMsg = QStringLiteral("AltMsg");
const QString kFailed = QStringLiteral("Failed");
const QString kCategoryTableNotOpen = QStringLiteral("Category table not open");

// The parts of a play-start report the poster reads, never beyond its end.
struct TPlayStart
{
    QString Cart;
    QChar Status; // null when the report is too short to hold it
    QChar Channel;
    bool Extended = false;
    QString Length;
};

TPlayStart ParseReport(const QString& report)
{
    TPlayStart p;
    p.Cart = report.mid(2, 4);
    // The dash test decides where the status sits. If a '-' appears among the 17 characters from
    // index 6, the status is read at index 11; otherwise it is read at 8. A shorter report simply
    // gives a shorter slice to search.
    const bool dashed = report.mid(6, 17).contains(u'-');
    const qsizetype status = dashed ? 11 : 8;
    // Each index is checked against the size before it is read. For example, a 9-character report
    // with no dash gets its status from index 8, while an 8-character one leaves Status null.
    if (status < report.size())
        p.Status = report[status];
    // Extended is set by a '[' anywhere in the report, not only where the bracketed fields begin.
    p.Extended = report.contains(u'[');
    // Extended reports keep their channel at a fixed index: 19 if dashed, 16 if not. Standard
    // reports use their last character. An empty report gives -1, which the test below rejects.
    const qsizetype channel = p.Extended ? (dashed ? 19 : 16) : report.size() - 1;
    if (channel >= 0 && channel < report.size())
        p.Channel = report[channel];
    else
        p.Status = QChar(); // cut short before its channel: a play-start error, as a short standard report is
    const qsizetype colon = report.indexOf(u':');
    if (colon >= 0) {
        // With the colon at index 5, the length is mid(3, 5), e.g. "03:25". With the colon at
        // index 1, start is -1, so left(4) takes the one character before the colon, the colon,
        // and the two after it.
        const qsizetype start = colon - 2;
        p.Length = start >= 0 ? report.mid(start, 5) : report.left(colon + 3);
    }
    return p;
}

// The bracketed fields of an extended report, in order.
QStringList ExtendedFields(const QString& report, int count)
{
    // Exactly count entries are always returned, so callers may index every position. Fields
    // missing from the report come back as empty strings.
    QStringList fields;
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        // Once from has reached the end, no search is made and the remaining fields are empty.
        const qsizetype open = from < report.size() ? report.indexOf(u'[', from) : -1;
        if (open < 0) {
            fields.append(QString());
            // Jumping to the end makes every later field empty too, even if a '[' were found
            // again.
            from = report.size();
            continue;
        }
        qsizetype close = report.indexOf(u']', open);
        // An unclosed bracket runs to the end of the report, so the last field is still read.
        if (close < 0)
            close = report.size() - 1;
        // The view includes both brackets. The loops below strip brackets and spaces from both
        // ends only, so "[ Rock Hits ]" gives "Rock Hits".
        QStringView f = QStringView(report).mid(open, close - open + 1);
        const auto trimmable = [](QChar c) { return c == u' ' || c == u'[' || c == u']'; };
        while (!f.isEmpty() && trimmable(f.front()))
            f = f.mid(1);
        while (!f.isEmpty() && trimmable(f.back()))
            f.chop(1);
        fields.append(f.toString());
        // The search resumes after the closing bracket, so fields come out in order and none is
        // read twice.
        from = close + 1;
    }
    return fields;
}

// The music test of the posting switches: upper-cased, nothing trimmed.
bool IsMusicForPosting(const QString& category)
{
    // This test, not ZentorSchema::IsMusicCategory, decides the RDS and billboard music-only
    // switches and the item's Music flag. Surrounding spaces make a category fail it, so " music"
    // is not music here.
    return category.toUpper() == QStringLiteral("MUSIC");
}

// "mm:ss" as a fraction of a day; 0 when the text is not such a length.
double LengthValue(const QString& length)
{
    // One to three minute digits and one or two second digits, with surrounding whitespace
    // allowed. It is static, so the pattern is built once.
    static const QRegularExpression picture(QStringLiteral("^\\s*(\\d{1,3}):(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = picture.match(length);
    if (!m.hasMatch())
        return 0.0;
    const int seconds = m.captured(2).toInt();
    // Seconds above 59 make the text invalid rather than carrying into minutes. For example,
    // "03:25" gives (180 + 25) / 86400, about 0.00237.
    if (seconds > 59)
        return 0.0;
    return (m.captured(1).toInt() * 60 + seconds) / 86400.0;
}

QString NewItemId()
{
    // This braced, upper-case UUID is the queue item's ID. It also keys m_pending and the expiry
    // list, so confirmations can be matched back to their post.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace

// An empty or missing path returns false and leaves m_inventoryLoaded as it was. Otherwise the
// flag takes the result of this load, while a failed load leaves the previous array in
// m_inventory.
bool TMainController::LoadInventoryFile()
{
    const QString path = m_posting.InventoryPath;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    m_inventoryLoaded = LoadInventoryArray(path);
    if (m_inventoryLoaded)
        WriteAppLog(QStringLiteral("LoadInv"), QStringLiteral("Inventory loaded: ") + path);
    return m_inventoryLoaded;
}

bool TMainController::LoadInventoryArray(const QString& path)
{
    // The reader lets messages run after every record: plays in the meantime look carts up
    // in the inventory in place, and a transfer that ends meanwhile asks for another load.
    if (m_inventoryLoading) {
        // The request is only remembered. The running load schedules one more load when it ends,
        // however many requests came in meanwhile.
        m_inventoryReloadPending = true;
        return false;
    }
    m_inventoryLoading = true;
    // The read goes into a local array. A failed or thrown read therefore never replaces the
    // inventory that plays are using.
    TInventory loaded;
    TnvCCCInventory reader;
    bool ok = false;
    try {
        ok = reader.LoadInventory(loaded, path, true);
    } catch (const std::exception& e) {
        // A reader exception is logged and counts as a failed load, so the loading flag below is
        // still cleared.
        WriteAppLog(QStringLiteral("LoadInv"), QString::fromLocal8Bit(e.what()));
    }
    m_inventoryLoading = false;
    // If shutdown began during the read, its result is dropped and no further load is scheduled.
    if (m_closing)
        return false;
    if (ok)
        m_inventory.swap(loaded);
    if (m_inventoryReloadPending) {
        m_inventoryReloadPending = false;
        // Run from the event loop, not from here, so a stream of requests cannot nest.
        QTimer::singleShot(0, this, [this] {
            if (!m_closing)
                ReloadInventory();
        });
    }
    return ok;
}

void TMainController::StartInventoryRefresh(const QString& tag)
{
    // Only one refresh timer runs at a time. Its id stays in m_refreshTimer, so a repeat call
    // returns here instead of adding a second timer.
    if (m_closing || !m_posting.UseInvFile || !m_posting.AutoRefreshInv ||
        m_refreshTimer != TTimerPool::kNoTimer)
        return;
    m_refreshTimer =
        m_timers.Add(m_timings.InventoryRefreshMs, true, [this] { RefreshInventoryIfChanged(); });
    WriteAppLog(tag, QStringLiteral("Inventory timer trigger added for auto-refresh."));
}

TCatalogueHandles TMainController::Catalogue() const
{
    // An injected catalogue source takes precedence over the data module. With neither, all
    // handles are null, and every lookup below treats null as a closed table.
    if (m_catalogueSource)
        return m_catalogueSource();
    if (!m_data)
        return {};
    return {m_data->ffMainCat.get(), m_data->ffMainMsg.get(), m_data->ffMusic.get()};
}

bool TMainController::CategoryTableOpen() const
{
    const TffTable* cats = Catalogue().MainCat;
    return cats && cats->Active();
}

bool TMainController::FindCartCategory(const QString& cart, QString* category)
{
    TffTable* cats = Catalogue().MainCat;
    if (!cats || !cats->Active())
        return false;
    // The found category is written through category. CartMask::MatchesAny is the matcher the
    // lookup is given.
    return CatalogueLookups::FindCategoryOfCart(*cats, cart, CartMask::MatchesAny, category);
}

bool TMainController::LocateCategory(const QString& name)
{
    TffTable* cats = Catalogue().MainCat;
    return cats && cats->Active() && CatalogueLookups::LocateCategory(*cats, name);
}

int TMainController::CategoryMessageCount()
{
    TffTable* msgs = Catalogue().MainMsg;
    // Zero is returned both for an absent or closed table and for an empty one. Callers treat
    // every zero as "no messages".
    return msgs && msgs->Active() ? msgs->RecordCount() : 0;
}

// A music table that fails to answer (changed by another program under the handle, locked
// too long) leaves the play without music details, as a closed one would; categories,
// messages and the as-run entry go on.
bool TMainController::FindMusic(const QString& cart, QString* title, QString* artist)
{
    // A null music table returns false just like a cart that was not found.
    TffTable* music = Catalogue().Music;
    // The caller's title and artist (an extended report's) stay unless both were read.
    QString foundTitle;
    QString foundArtist;
    // Only TffError is caught here; other exceptions still reach HandlePlayStart's handlers.
    try {
        if (!music || !CatalogueLookups::FindMusicCart(*music, cart, &foundTitle, &foundArtist))
            return false;
    } catch (const TffError& e) {
        WriteAppLog(QStringLiteral("PlayStart"), QStringLiteral("Music table not available: ") + e.Text());
        return false;
    }
    *title = foundTitle;
    *artist = foundArtist;
    return true;
}

bool TMainController::MusicTableInUse()
{
    TffTable* music = Catalogue().Music;
    try {
        // True only for a present table holding at least one music record. A TffError makes it
        // false, so the play is treated as having no music table.
        return music && CatalogueLookups::MusicCount(*music) > 0;
    } catch (const TffError& e) {
        WriteAppLog(QStringLiteral("PlayStart"), QStringLiteral("Music table not available: ") + e.Text());
        return false;
    }
}

void TMainController::HandlePlayStart(const QString& report)
{
    // The entry count is taken before any handling. FailUnloggedPlayStart can then tell whether
    // this report already got an as-run entry before something threw.
    const quint64 entriesBefore = AsRunEntryCount();
    // The flag is cleared for each report. PostNowPlaying sets it once a queued billboard item
    // will write the entry on confirmation.
    m_playStartPosted = false;
    try {
        if (m_detailedLogging)
            WriteAppLog(QStringLiteral("PlayStart"), PeerTextForLog(report));
        const TPlayStart p = ParseReport(report);
        // A null channel has code 0, which gives a negative index. For example, a channel of '3'
        // gives index 3, which selects MonCh[3].
        const int channelIndex = p.Channel.unicode() - u'0';
        // Only channels '0' to '4' are known; anything else, or a missing channel, is unhandled.
        const bool knownChannel = !p.Channel.isNull() && channelIndex >= 0 && channelIndex <= 4;
        const bool monitored = knownChannel && m_posting.MonCh[static_cast<std::size_t>(channelIndex)];
        // Only status '0' goes on to posting. Any other value, including a null status from a
        // short report, is a play-start error.
        if (p.Status == u'0') {
            if (!knownChannel)
                WriteAppLog(QStringLiteral("Skip"), QStringLiteral("Unhandled channel ") + p.Channel + u'.');
            else if (monitored && p.Extended)
                HandleExtendedPlayStart(report);
            else if (monitored)
                HandleStandardPlayStart(report);
            // A known but unmonitored channel ends here with nothing logged or posted.
            return;
        }
        WriteAppLog(QStringLiteral("Skip"), QStringLiteral("Cart start error. Data: ") + PeerTextForLog(report));
        // An error on an unmonitored known channel is only logged. An error whose channel is
        // unknown still gets a Failed as-run entry.
        if (monitored || !knownChannel)
            WriteAsRunEntry(p.Cart, QString(), QString(), kFailed, QStringLiteral("Host system play start error"), QString());
    } catch (const TffError& e) {
        // TffError is caught ahead of std::exception. In both cases the play gets a Failed entry,
        // but only if nothing logged it yet.
        WriteAppLog(QStringLiteral("PlayStart"), QStringLiteral("Database error: ") + e.Text());
        FailUnloggedPlayStart(report, entriesBefore, QStringLiteral("Database error: ") + e.Text());
    } catch (const std::exception& e) {
        WriteAppLog(QStringLiteral("PlayStart"), QString::fromLocal8Bit(e.what()));
        FailUnloggedPlayStart(report, entriesBefore, QString::fromLocal8Bit(e.what()));
    }
}

// A play cut short by an error still leaves its trace in the as-run log, unless it already
// has its entry or a queued post carries it.
void TMainController::FailUnloggedPlayStart(const QString& report, quint64 entriesBefore, const QString& reason)
{
    // A queued post will write the entry when it is confirmed. A changed entry count means the
    // entry was written before the error, so a second one would duplicate it.
    if (m_playStartPosted || AsRunEntryCount() != entriesBefore)
        return;
    WriteAsRunEntry(ParseReport(report).Cart, QString(), QString(), kFailed, reason, QString());
}

void TMainController::HandleExtendedPlayStart(const QString& report)
{
    const TPlayStart p = ParseReport(report);
    QString source = kMaestro;
    const QStringList fields = ExtendedFields(report, 4);
    // Of the four fields, the second holds the category and the third and fourth the title and
    // artist. The first is not read here.
    const QString category = fields[1];
    if (category.isEmpty()) {
        // An extended report without a category is handled like a standard one, which looks the
        // cart's category up in the table.
        HandleStandardPlayStart(report);
        return;
    }
    if (m_posting.AltMessages && !ZentorSchema::IsMusicCategory(category)) {
        // With alternate messages on, any non-music category from the report gets an alternate
        // message. No cart lookup is made.
        PostAlternateByCategoryName(p.Cart, category, p.Length);
        return;
    }
    QString title = fields[2];
    QString artist = fields[3];
    // The report's title and artist stand unless the music table supplies both. Only then does the
    // source change to MusicDB.
    if (m_posting.UseMusic && ZentorSchema::IsMusicCategory(category) && FindMusic(p.Cart, &title, &artist))
        source = kMusicDB;
    // False means a wanted post failed before reaching the queue, so the Failed entry is written
    // here rather than on confirmation.
    if (!PostNowPlaying(p.Cart, category, QString(), false, source, p.Length, title, artist, m_posting.TxtBB))
        WriteAsRunEntry(p.Cart, category, source, kFailed, title, artist);
}

void TMainController::PostAlternateByCategoryName(const QString& cart, const QString& category, const QString& length)
{
    // The trimmed name is used for the lookup, the as-run entry and the view alike.
    QString used = category.trimmed();
    if (!CategoryTableOpen()) {
        // The tables are closed while they are checked or updated: say so rather than blame
        // the category.
        WriteAsRunEntry(cart, used, kAltMsg, kFailed, kCategoryTableNotOpen, QString());
        WriteAppLog(QStringLiteral("PlayStart"), kCategoryTableNotOpen + QStringLiteral(". Cart: ") + cart);
    } else if (LocateCategory(used)) {
        PostAlternateMessage(cart, used, length);
    } else {
        // A category missing from the table falls back to the unknown category's messages. The
        // entry and view then show that name rather than the reported one.
        used = ZentorSchema::UnknownCategory();
        if (LocateCategory(used))
            PostAlternateMessage(cart, used, length);
        else
            WriteAsRunEntry(cart, used, kAltMsg, kFailed, QStringLiteral("* Unknown * category not found"), QString());
    }
    // The view gets the category actually used, even when posting failed or the table was closed.
    ShowNowPlaying(cart, used, QString(), QString());
}

void TMainController::HandleStandardPlayStart(const QString& report)
{
    const TPlayStart p = ParseReport(report);
    QString category;
    QString title;
    QString artist;
    try {
        if (!CategoryTableOpen()) {
            // Closed while the tables are checked or updated: the cart cannot be classified,
            // and the play still gets its as-run entry.
            WriteAsRunEntry(p.Cart, QString(), QString(), kFailed, kCategoryTableNotOpen, QString());
            WriteAppLog(QStringLiteral("PlayStart"),
                        kCategoryTableNotOpen + QStringLiteral(". Cart: ") + p.Cart);
        } else if (FindCartCategory(p.Cart, &category)) {
            const bool music = ZentorSchema::IsMusicCategory(category);
            // Non-music categories get alternate messages whenever those are switched on, whatever
            // the inventory and music switches say.
            if (m_posting.AltMessages && !music) {
                PostAlternateMessage(p.Cart, category, p.Length);
            } else if (!m_posting.UseInvFile && !m_posting.UseMusic) {
                // With neither the inventory nor the music table in use, every category, music
                // included, gets an alternate message.
                PostAlternateMessage(p.Cart, category, p.Length);
            } else if (!m_posting.UseMusic || !music || !MusicTableInUse()) {
                // Nothing to post: the music table is off, closed or empty, or the category is
                // not music.
            } else if (FindMusic(p.Cart, &title, &artist)) {
                if (!PostNowPlaying(p.Cart, category, QString(), false, kMusicDB, p.Length, title, artist,
                                    m_posting.TxtBB))
                    WriteAsRunEntry(p.Cart, category, kMusicDB, kFailed, title, artist);
            } else if (CategoryMessageCount() > 0) {
                // A music cart missing from the music table falls back to the category's alternate
                // messages, but only when the message table has records.
                PostAlternateMessage(p.Cart, category, p.Length);
            }
        } else if (m_posting.UseInvFile && m_inventoryLoaded) {
            // Only carts with no category reach the inventory. A cart not found there gets no post
            // and no as-run entry.
            const int at = TnvCCCInventory::FindCart(m_inventory, p.Cart);
            if (at >= 0) {
                title = TnvCCCInventory::RecordDescription(m_inventory[static_cast<std::size_t>(at)]);
                if (!PostNowPlaying(p.Cart, QString(), QString(), false, kInventory, p.Length, title, QString(),
                                    m_posting.TxtBB))
                    WriteAsRunEntry(p.Cart, QString(), kInventory, kFailed, title, QString());
            }
        }
    } catch (...) {
        // The view shows whatever was found before the error. HandlePlayStart then handles the
        // exception and the as-run entry.
        ShowNowPlaying(p.Cart, category, title, artist);
        throw;
    }
    ShowNowPlaying(p.Cart, category, title, artist);
}

void TMainController::PostAlternateMessage(const QString& cart, const QString& category, const QString& length)
{
    TffTable* msgs = Catalogue().MainMsg;
    // A zero count also covers a null or closed message table, so msgs is usable below.
    if (CategoryMessageCount() == 0) {
        WriteAsRunEntry(cart, category, kAltMsg, kFailed, QStringLiteral("There are no messages in the category."), QString());
        SetLastError(QStringLiteral("There are no messages in the category. ") + cart + u' ' + category);
        return;
    }
    const QDate today = m_clock().date();
    bool found = false;
    // The scan starts at the first row and stops at the first one whose date window holds today.
    // Later rows in the window are never used in that pass.
    for (msgs->First(); !msgs->Eof(); msgs->Next()) {
        const QDate begin = msgs->FieldByName(QStringLiteral("BegDate")).AsDate();
        const QDate end = msgs->FieldByName(QStringLiteral("EndDate")).AsDate();
        // An empty BegDate is the earliest day there is; an empty EndDate is long past.
        if (end.isValid() && (!begin.isValid() || begin <= today) && today <= end) {
            found = true;
            break;
        }
    }
    if (!found) {
        WriteAsRunEntry(cart, category, kAltMsg, kFailed, QStringLiteral("All messages for category are out-of-date"), QString());
        SetLastError(QStringLiteral("All messages for category are out-of-date. ") + cart + u' ' + category);
        return;
    }
    const QString desc = msgs->FieldByName(QStringLiteral("Desc")).AsString();
    const QString line1 = msgs->FieldByName(QStringLiteral("Line1")).AsString().trimmed();
    const QString line2 = msgs->FieldByName(QStringLiteral("Line2")).AsString().trimmed();
    const QString line3 = msgs->FieldByName(QStringLiteral("Line3")).AsString().trimmed();
    // Posting as alternate makes PostNowPlaying clear the item's title and artist. The message
    // lines still go out as line1 to line3, and desc reaches the as-run entry on confirmation.
    if (PostNowPlaying(cart, category, desc, true, kAltMsg, length, line3, line2, line1)) {
        // The handle is taken again: posting must not have replaced it, or the row is lost.
        if (Catalogue().MainMsg != msgs || !msgs->Active())
            return;
        // The message went out: a stamp the database refuses (full disk, locked file) must not
        // leave the table in edit, or every later message of every category fails with it.
        try {
            msgs->Edit();
            msgs->FieldByName(QStringLiteral("LastDate")).SetAsDateTime(m_clock());
            msgs->Post();
            // Refresh runs only after a successful Post. A failure at Edit, the field or Post goes
            // straight to Cancel.
            msgs->Refresh();
        } catch (const TffError& e) {
            msgs->Cancel();
            WriteAppLog(QStringLiteral("PlayStart"),
                        QStringLiteral("Unable to note when the message was posted: ") + e.Text());
        }
    } else {
        WriteAsRunEntry(cart, category, kAltMsg, kFailed, QStringLiteral("Unable to post alternate info"), desc);
    }
}

bool TMainController::PostNowPlaying(const QString& cart, const QString& category, const QString& description,
                                     bool alternate, const QString& source, const QString& length,
                                     const QString& line3, const QString& line2, const QString& line1)
{
    // Steps go in a fixed order: the RDS text, then the outputs item, then Billboard 1, then
    // Billboard 2. Only the billboards' results decide the return value.
    PostRds(category, alternate, length, line3, line2, line1);
    TNowPlayingItem item;
    item.Cart = cart;
    item.Category = category;
    // Alternate items carry no title or artist; their text is only in Line1 to Line3.
    item.Title = alternate ? QString() : line3;
    item.Artist = alternate ? QString() : line2;
    item.Length = length;
    item.Source = source;
    item.Line1 = line1;
    item.Line2 = line2;
    item.Line3 = line3;
    item.Alternate = alternate;
    item.Music = IsMusicForPosting(category);
    item.Time = m_clock();
    // The post is stamped with m_clock() at the moment of posting, not when the report arrived.
    m_outputs->Post(item);
    // One post of the event carries its as-run entry: Billboard 1's when it was queued, else
    // Billboard 2's, so a jingle skipped on Billboard 1 but posted on Billboard 2 is logged too.
    const TBillboardPost first =
        PostBillboard1(cart, category, description, alternate, source, length, line3, line2, line1);
    const bool firstCarries = first == TBillboardPost::Queued;
    const TBillboardPost second =
        PostBillboard2(cart, category, description, alternate, source, length, line3, line2, line1, !firstCarries);
    // When neither billboard was wanted, true is returned without any as-run entry being written
    // or left pending.
    if (firstCarries || second == TBillboardPost::Queued) {
        m_playStartPosted = true;
        return true;
    }
    // Nothing carries the entry although a post was wanted: the caller writes "Failed".
    return first != TBillboardPost::Failed && second != TBillboardPost::Failed;
}

void TMainController::PostRds(const QString& category, bool alternate, const QString& length, const QString& line3,
                              const QString& line2, const QString& line1)
{
    // The checks run in order: switched on, the music-only filter, the RDS module present, then an
    // encoder number of 8 or less. The first that fails ends the send.
    if (!m_posting.RDSEnabled)
        return;
    if (m_posting.RDSMusicOnly && !IsMusicForPosting(category)) {
        WriteAppLog(QStringLiteral("RDS"), QStringLiteral("RDS send skipped, non-music category [") + category + u']');
        return;
    }
    if (!m_rds) {
        WriteAppLog(QStringLiteral("ERROR"), QStringLiteral("RDS datamodule does not exist."));
        return;
    }
    // The length goes to the queue as a fraction of a day. Text that is not mm:ss sends 0.
    const double lengthValue = LengthValue(length);
    if (m_rdsOutput.Encoder > 8) {
        WriteAppLog(QStringLiteral("RDS"), QStringLiteral("RDS message not sent, unknown encoder."));
        return;
    }
    QString text;
    if (alternate) {
        // Alternate text joins Line1 and Line2. Regular text joins title and artist, with the
        // extra text in front when it is switched on.
        text = line1 + u' ' + line2;
    } else {
        text = line3 + u' ' + line2;
        if (m_posting.SendExtraText)
            text = m_posting.ExtraText + u' ' + text;
    }
    // Send options 0 to 2 become queue modes 1 to 3. Any other value sends nothing, and nothing is
    // logged.
    if (m_rdsOutput.SendOptions >= 0 && m_rdsOutput.SendOptions <= 2)
        m_rds->QueueRDSText(m_rdsOutput.SendOptions + 1, text, lengthValue);
}

namespace {

std::unique_ptr<TQueueObject> MakeItem(const TFtpTarget& ftp, int delaySecs, const QString& file, bool postToFtp,
                                       const QString& text)
{
    auto item = std::make_unique<TQueueObject>();
    // A negative delay is clamped to 0 before the unsigned cast, so it cannot wrap to a huge
    // delay.
    item->DelaySecs = static_cast<quint32>(std::max(0, delaySecs));
    item->LocalFileName = file;
    item->Binary = false;
    item->HostDirName = ftp.ServerFolder;
    item->Passive = ftp.PassiveMode;
    item->PassWord = ftp.Password;
    item->Port = ftp.Port;
    item->HostName = ftp.ServerURL;
    item->UserName = ftp.UserName;
    item->Security = ftp.Security;
    // Every item gets a new ID, including expiry items.
    item->ID = NewItemId();
    item->MsgText = text;
    item->PostToFTP = postToFtp;
    return item;
}

TnvPendingBBObj MakePending(const QString& cart, const QString& category, const QString& description, bool alternate,
                            const QString& source, const QString& line3, const QString& line2)
{
    // Only what the as-run entry needs on confirmation is kept; the length and Line1 are dropped.
    TnvPendingBBObj p;
    p.AltDesc = description;
    p.IsAlt = alternate;
    p.PostArtist = line2;
    p.PostCartNo = cart;
    p.PostCategory = category;
    p.PostSource = source;
    p.PostTitle = line3;
    return p;
}

} // namespace

TMainController::TBillboardPost TMainController::PostBillboard1(const QString& cart, const QString& category,
                                                                const QString& description, bool alternate,
                                                                const QString& source, const QString& length,
                                                                const QString& line3, const QString& line2,
                                                                const QString& line1)
{
    if (!m_posting.PostTxtFile)
        return TBillboardPost::NotWanted;
    if (m_posting.PostTxtMusicOnly && !IsMusicForPosting(category)) {
        WriteAppLog(QStringLiteral("Zentor"),
                    QStringLiteral("Billboard 1 posting skipped, non-music category [") + category + u']');
        return TBillboardPost::NotWanted;
    }
    // Three pipe-ended lines joined by CRLF, in the order Line1, Line2, Line3. For example, "A",
    // "B", "C" with length "03:25" gives "A|\r\nB|\r\nC|\r\n03:25|".
    QString text = line1 + QStringLiteral("|\r\n") + line2 + QStringLiteral("|\r\n") + line3 + u'|';
    if (m_posting.IncludeCartLength)
        text += QStringLiteral("\r\n") + length + u'|';
    // The worker is checked only after the switches and the music filter. A billboard that is off
    // reports NotWanted, not Failed, even with no worker.
    if (!m_ftpWorker)
        return TBillboardPost::Failed;
    auto item = MakeItem(m_ftp.Billboard1, m_posting.DelayPost, m_posting.Billboard1Path(), m_posting.PostTxtFTP, text);
    const QString id = item->ID;
    // Listed before it is handed over, so its confirmation always finds it.
    m_pending[id] = MakePending(cart, category, description, alternate, source, line3, line2);
    if (!m_ftpWorker->AddToQueue(std::move(item))) {
        // A refused item is removed from the list again, so no pending entry is left waiting for a
        // confirmation that cannot come.
        m_pending.erase(id);
        SetLastError(QStringLiteral("Unable to post message to queue: \r\n") + text);
        return TBillboardPost::Failed;
    }
    // The outputs are told of the delay and length. The expiry callback is passed only when expiry
    // text is configured; otherwise it is an empty function.
    m_outputs->BillboardPosted(
        1, m_posting.DelayPost, length,
        m_posting.ExpiryTxt.isEmpty() ? std::function<void()>() : [this] { ExpireBillboard(1); });
    return TBillboardPost::Queued;
}

TMainController::TBillboardPost TMainController::PostBillboard2(const QString& cart, const QString& category,
                                                                const QString& description, bool alternate,
                                                                const QString& source, const QString& length,
                                                                const QString& line3, const QString& line2,
                                                                const QString& line1, bool carriesEntry)
{
    if (!m_posting.PostUserDefTxtFile)
        return TBillboardPost::NotWanted;
    if (m_posting.UserDefPostMusicOnly && !IsMusicForPosting(category)) {
        WriteAppLog(QStringLiteral("Zentor"),
                    QStringLiteral("Billboard 2 posting skipped, non-music category [") + category + u']');
        return TBillboardPost::NotWanted;
    }
    // The template is chosen by message kind. An empty one skips Billboard 2 as not wanted rather
    // than failed.
    QString text = alternate ? m_posting.UserDefAltTxtBB : m_posting.UserDefTxtBB;
    if (text.isEmpty()) {
        WriteAppLog(QStringLiteral("UserBB"), alternate
                                                  ? QStringLiteral("User-defined posting skipped: No Alternate Message Template")
                                                  : QStringLiteral("User-defined posting skipped: No Regular Message Template"));
        return TBillboardPost::NotWanted;
    }
    text = PostingText::ComposeBillboard(text, alternate, line1, line2, line3, length);
    if (!m_ftpWorker)
        return TBillboardPost::Failed;
    auto item = MakeItem(m_ftp.Billboard2, m_posting.UserDefDelayPost, m_posting.Billboard2Path(),
                         m_posting.PostUserDefTxtFTP, text);
    const QString id = item->ID;
    // An item that does not carry the entry is not listed. Its confirmation then finds nothing in
    // m_pending, and TakePending logs that.
    if (carriesEntry)
        m_pending[id] = MakePending(cart, category, description, alternate, source, line3, line2);
    if (!m_ftpWorker->AddToQueue(std::move(item))) {
        if (carriesEntry)
            m_pending.erase(id);
        SetLastError(QStringLiteral("Unable to post message to queue: \r\n") + text);
        return TBillboardPost::Failed;
    }
    m_outputs->BillboardPosted(
        2, m_posting.UserDefDelayPost, length,
        m_posting.UserDefExpiryTxt.isEmpty() ? std::function<void()>() : [this] { ExpireBillboard(2); });
    return TBillboardPost::Queued;
}

void TMainController::ExpireBillboard(int billboard)
{
    const bool first = billboard == 1;
    // The expiry text is the configured template composed with empty fields.
    const QString text =
        PostingText::ComposeBillboard(first ? m_posting.ExpiryTxt : m_posting.UserDefExpiryTxt, false,
                                      QString(), QString(), QString(), QString());
    const QString tag = QStringLiteral("Billboard %1").arg(billboard);
    // Turned off since the item was posted: the billboard keeps it.
    if (text.isEmpty() || !(first ? m_posting.PostTxtFile : m_posting.PostUserDefTxtFile))
        return;
    if (!m_ftpWorker) {
        WriteAppLog(tag, QStringLiteral("Expiry not posted: the upload worker is not running."));
        return;
    }
    auto item =
        first ? MakeItem(m_ftp.Billboard1, 0, m_posting.Billboard1Path(), m_posting.PostTxtFTP, text)
              : MakeItem(m_ftp.Billboard2, 0, m_posting.Billboard2Path(), m_posting.PostUserDefTxtFTP, text);
    const QString id = item->ID;
    // The ID is noted before queuing so the confirmation always recognises it. It is taken back if
    // the queue refuses the item.
    m_outputs->NoteExpiryItem(id);
    if (m_ftpWorker->AddToQueue(std::move(item))) {
        WriteAppLog(tag, QStringLiteral("Item ended; expiry text queued as item ") + id + u'.');
    } else {
        m_outputs->TakeExpiryItem(id);
        SetLastError(QStringLiteral("Unable to post message to queue: \r\n") + text);
    }
}

void TMainController::ShowNowPlaying(const QString& cart, const QString& category, const QString& title,
                                     const QString& artist)
{
    if (m_view)
        m_view->ShowNowPlaying(cart, category, title, artist);
    // The signal goes out even in headless runs, where there is no view.
    emit NowPlayingShown(cart, category, title, artist);
}

std::optional<TnvPendingBBObj> TMainController::TakePending(const QString& itemId, const QString& tag)
{
    const auto it = m_pending.find(itemId);
    if (it == m_pending.end()) {
        WriteAppLog(tag, QStringLiteral("Item ") + itemId + QStringLiteral(" not found in pending queue."));
        return std::nullopt;
    }
    TnvPendingBBObj p = std::move(it->second);
    // Taking the item removes it. A second confirmation for the same ID finds nothing, so each
    // post writes at most one entry.
    m_pending.erase(it);
    return p;
}

void TMainController::HandlePostSuccess(const QString& itemId, const QString& postedText, quint32 threadId)
{
    const QString tag = QStringLiteral("BB_Thread: %1").arg(threadId);
    // Expiry items are checked first. Their confirmations are only logged and never write an
    // as-run entry.
    if (m_outputs->TakeExpiryItem(itemId)) {
        WriteAppLog(tag, QStringLiteral("Expiry item ") + itemId + QStringLiteral(" written."));
        return;
    }
    const std::optional<TnvPendingBBObj> pending = TakePending(itemId, tag);
    if (!pending)
        return;
    const TnvPendingBBObj& p = *pending;
    // Alternate posts log a fixed text and the message's description; regular posts log the title
    // and artist.
    if (p.IsAlt)
        WriteAsRunEntry(p.PostCartNo, p.PostCategory, p.PostSource, QStringLiteral("OK"),
                        QStringLiteral("Posted alternate message"), p.AltDesc);
    else
        WriteAsRunEntry(p.PostCartNo, p.PostCategory, p.PostSource, QStringLiteral("OK"), p.PostTitle, p.PostArtist);
    if (m_view)
        m_view->ShowLastPost(m_clock(), postedText);
    emit LastPostShown(m_clock(), postedText);
    WriteAppLog(tag, QStringLiteral("Item ") + itemId + QStringLiteral(" logged to as-run file."));
}

void TMainController::HandlePostFailed(const QString& itemId, const QString& reason, quint32 threadId)
{
    const QString tag = QStringLiteral("BB_Thread: %1").arg(threadId);
    if (m_outputs->TakeExpiryItem(itemId)) {
        WriteAppLog(tag, QStringLiteral("Expiry item ") + itemId + QStringLiteral(" not written: ") + reason);
        return;
    }
    const std::optional<TnvPendingBBObj> pending = TakePending(itemId, tag);
    if (!pending)
        return;
    const TnvPendingBBObj& p = *pending;
    // The reason stands where the title goes. The description or title follows it.
    WriteAsRunEntry(p.PostCartNo, p.PostCategory, p.PostSource, kFailed, reason, p.IsAlt ? p.AltDesc : p.PostTitle);
    WriteAppLog(tag, QStringLiteral("Item ") + itemId + QStringLiteral(" not posted: ") + reason);
}

void TMainController::FailPendingPosts(const QString& reason)
{
    // Every post still awaiting confirmation gets a Failed entry with the given reason.
    for (const auto& [id, p] : m_pending) {
        WriteAsRunEntry(p.PostCartNo, p.PostCategory, p.PostSource, kFailed, reason, p.IsAlt ? p.AltDesc : p.PostTitle);
        WriteAppLog(QStringLiteral("Close"), QStringLiteral("Item ") + id + QStringLiteral(" not posted: ") + reason);
    }
    // Clearing the list means late confirmations for these items find nothing and write no second
    // entry.
    m_pending.clear();
}
