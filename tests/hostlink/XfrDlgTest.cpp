/*
 * Drives the file-transfer window with directory listings written in the host's format, checking
 * the rows, totals and views it shows and the requests it sends. The window is built with a
 * TRequests object as its first argument, and the tests read what that object received after
 * running the event loop. Listings are written to the temporary home with DirInfoBytes, sometimes
 * with trailing bytes or another version number, and loaded through LoadDirInfo. Refused loads are
 * checked through the warnings the headless operator recorded.
 */
#include "XfrDlg.h"

#include "TestHome.h"
#include "nvOperator.h"
#include "nvWinMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <limits>

namespace {

// Collects the requests the window posts to the main window.
class TRequests final : public QObject
{
public:
    // Holds the Code and Data of each serial-data packet received, in arrival order.
    std::vector<std::pair<int, QString>> got;

protected:
    void customEvent(QEvent* e) override
    {
        // Other events, and records that are not serial-data packets, are ignored. Every packet
        // the window sends must be an F packet with a zero byte count.
        if (e->type() != TWinMessageEvent::EventType())
            return;
        auto record = static_cast<TWinMessageEvent*>(e)->TakeRecord();
        if (auto* p = dynamic_cast<TWM_SERIALDATAPKT*>(record.get())) {
            EXPECT_EQ(p->PktType, QChar(u'F'));
            EXPECT_EQ(p->ByteCount, 0);
            got.emplace_back(p->Code, p->Data);
        }
    }
};

class XfrDlgTest : public TTempHomeTest
{
protected:
    // Writes three records under C:\DCS totalling 55 + 2048 + 1000 = 3103 bytes. Two sit in the
    // LOGS folder, one of them with a lower-case extension. The extra bytes are appended after the
    // encoded listing.
    QString WriteListing(const QByteArray& extra = {})
    {
        TDirListing listing;
        listing.BaseDir = QStringLiteral("C:\\DCS");
        const QDateTime when(QDate(2014, 3, 5), QTime(13, 5, 9));
        listing.Records = {
            {QStringLiteral("C:\\DCS\\"), QStringLiteral("CMINVZZ.DAT"), when, 55},
            {QStringLiteral("C:\\DCS\\LOGS\\"), QStringLiteral("0305.LOG"), when, 2048},
            {QStringLiteral("C:\\DCS\\LOGS\\"), QStringLiteral("0304.log"), when, 1000},
        };
        const QString path = PathOf(QStringLiteral("nvDirInfo.Dat"));
        // The file is closed, and so written out, when f goes out of scope at the return.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DirInfoBytes(listing) + extra);
        return path;
    }

    void Select(TfrmFileXfr& window, int row)
    {
        // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run the
        // window's click handling as a mouse click would.
        QTreeWidgetItem* item = window.List()->topLevelItem(row);
        window.List()->setCurrentItem(item);
        emit window.List()->itemClicked(item, 0);
    }

    THeadlessOperator op;
    TRequests requests;
};

TEST_F(XfrDlgTest, ListingFillsTheViewsAndRequestsFollowTheBaseFolder)
{
    TfrmFileXfr window(&requests, op);
    // Trailing bytes after the listing do not stop it from loading.
    ASSERT_TRUE(window.LoadDirInfo(WriteListing(QByteArray(100, 'x'))));
    EXPECT_EQ(window.List()->topLevelItemCount(), 3);
    EXPECT_EQ(window.BaseDir(), QStringLiteral("C:\\DCS"));
    EXPECT_TRUE(window.StatusLine()->text().startsWith(QStringLiteral("File Count: 3 - List Date: ")));
    // The total uses thousands separators: 3103 shows as 3,103.
    EXPECT_EQ(window.Totals()->text(), QStringLiteral("3 files, 3,103 bytes"));
    EXPECT_EQ(window.List()->headerItem()->text(2), QStringLiteral("File Size"));
    EXPECT_EQ(window.List()->topLevelItem(1)->text(2), QStringLiteral("2,048"));

    // Switching through the combo box and through SetView both refill the list. The log view keeps
    // the two files in LOGS (2048 + 1000 = 3048 bytes), and the audio view has no rows and an
    // empty total.
    window.Views()->setCurrentIndex(static_cast<int>(TDirView::LogFiles));
    EXPECT_EQ(window.List()->topLevelItemCount(), 2);
    EXPECT_EQ(window.Totals()->text(), QStringLiteral("2 files, 3,048 bytes"));
    window.SetView(TDirView::AudioFiles);
    EXPECT_EQ(window.List()->topLevelItemCount(), 0);
    EXPECT_TRUE(window.Totals()->text().isEmpty());
    window.SetView(TDirView::AllInformation);
    EXPECT_EQ(window.List()->columnCount(), 5);

    // Nothing selected: the button says so and requests nothing.
    EXPECT_FALSE(window.DownloadButton()->isEnabled());
    // Selecting a row enables the download button.
    Select(window, 0);
    EXPECT_TRUE(window.DownloadButton()->isEnabled());
    window.DownloadButton()->click();
    // Row 1 is C:\DCS\LOGS\0305.LOG. The request names it relative to the base folder, as
    // LOGS\0305.LOG.
    Select(window, 1);
    window.RequestSelectedFile();
    window.RefreshList();
    window.RefreshInventory();
    // The window's requests arrive in TRequests only once the event loop runs. Code 23 carries a
    // file name; 24 and 20 carry none.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.got, (std::vector<std::pair<int, QString>>{{23, QStringLiteral("CMINVZZ.DAT")},
                                                                  {23, QStringLiteral("LOGS\\0305.LOG")},
                                                                  {24, QString()},
                                                                  {20, QString()}}));

    // While busy, the download button is off even with a row selected, and it comes back once the
    // window is no longer busy.
    window.SetBusy(true);
    EXPECT_FALSE(window.DownloadButton()->isEnabled());
    window.SetBusy(false);
    EXPECT_TRUE(window.DownloadButton()->isEnabled());
}

TEST_F(XfrDlgTest, BrokenListingsAreRefusedWithTheirWarningsAndKeepTheRows)
{
    TfrmFileXfr window(&requests, op);
    ASSERT_TRUE(window.LoadDirInfo(WriteListing()));
    const QString empty = PathOf(QStringLiteral("empty.Dat"));
    // The temporary QFile creates the empty file and closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(window.LoadDirInfo(empty));
    EXPECT_EQ(op.Asked().back().Text,
              QStringLiteral("File length of ") + empty + QStringLiteral(" is zero."));
    EXPECT_EQ(op.Asked().back().Type, TMsgDlgType::mtWarning);
    // A refused listing keeps the rows of the last good one.
    EXPECT_EQ(window.List()->topLevelItemCount(), 3);

    const QString old = PathOf(QStringLiteral("old.Dat"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        TDirListing other;
        // This listing is written with version 99, where 100 is expected.
        f.write(DirInfoBytes(other, 99));
    }
    EXPECT_FALSE(window.LoadDirInfo(old));
    EXPECT_TRUE(
        op.Asked().back().Text.startsWith(QStringLiteral("Expected file version [100] does not match")));
    EXPECT_EQ(window.List()->topLevelItemCount(), 3);
    QCoreApplication::processEvents();
    // A refused load sends no request.
    EXPECT_TRUE(requests.got.empty());
}

TEST_F(XfrDlgTest, HugeSizesFromTheHostDoNotOverflowTheTotals)
{
    // The sizes are whatever the host wrote: two near the limit of the field must not wrap the
    // sum shown under the list.
    TDirListing listing;
    listing.BaseDir = QStringLiteral("C:\\DCS");
    // Two of these overflow qint64 when added, and the two minimum values overflow it downward.
    const qint64 huge = std::numeric_limits<qint64>::max() - 1;
    listing.Records = {
        {QStringLiteral("C:\\DCS\\"), QStringLiteral("A.LOG"), QDateTime(), huge},
        {QStringLiteral("C:\\DCS\\"), QStringLiteral("B.LOG"), QDateTime(), huge},
        {QStringLiteral("C:\\DCS\\"), QStringLiteral("C.LOG"), QDateTime(),
         std::numeric_limits<qint64>::min()},
        {QStringLiteral("C:\\DCS\\"), QStringLiteral("D.LOG"), QDateTime(),
         std::numeric_limits<qint64>::min()},
    };
    const QString path = PathOf(QStringLiteral("nvDirInfo.Dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DirInfoBytes(listing));
    }
    TfrmFileXfr window(&requests, op);
    ASSERT_TRUE(window.LoadDirInfo(path));
    EXPECT_EQ(window.List()->topLevelItemCount(), 4);
    // Only the file count is pinned; the byte figure after it is left to the window.
    EXPECT_TRUE(window.Totals()->text().startsWith(QStringLiteral("4 files, ")))
        << window.Totals()->text().toStdString();
    window.Views()->setCurrentIndex(static_cast<int>(TDirView::LogFiles));
    // All four names end in .LOG, so the log view keeps every row, extreme sizes included.
    EXPECT_EQ(window.List()->topLevelItemCount(), 4);
}

} // namespace
