/*
 * Tests TfrmLogView headlessly, with a THeadlessOperator that records each message it would have
 * shown instead of displaying it. The fixture writes a four-line app.log into its home folder.
 * Search only fills the search box and three checkboxes; FindInLog then runs the search and
 * reports through SearchStatus, and CaretLine reads the cursor's one-based line. Other tests cover
 * RefreshFromDisk, SaveCopy and its messages carrying errno values, the folder the SaveAs dialog
 * opens in, and ShowLogFile on a missing file.
 */
#include "LogView.h"
#include "TestFileSizeLimit.h"
#include "TestHome.h"
#include "nvHome.h"
#include "nvOperator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class LogViewTest : public TTempHomeTest
{
protected:
    void SetUp() override
    {
        TTempHomeTest::SetUp();
        WriteFile(QStringLiteral("app.log"), "first line\nsecond Alpha line\nthird line\nfourth alpha line\n");
        fileName = PathOf(QStringLiteral("app.log"));
    }

    void Search(const QString& text, bool global, bool backward, bool caseSensitive = false)
    {
        view.SearchText()->setText(text);
        view.GlobalSearch()->setChecked(global);
        view.BackwordSearch()->setChecked(backward);
        view.CaseSensitive()->setChecked(caseSensitive);
    }

    // blockNumber counts from zero, so one is added.
    int CaretLine() const { return view.TextView()->textCursor().blockNumber() + 1; }

    // op is declared before view because view takes it in its initializer, and members are built
    // in declaration order.
    THeadlessOperator op;
    TfrmLogView view{op};
    QString fileName;
};

TEST_F(LogViewTest, OpensAtTheEndAndSearchesBothWays)
{
    // True opens the file at its end and ticks backward search.
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    EXPECT_TRUE(view.BackwordSearch()->isChecked());
    EXPECT_EQ(CaretLine(), 5); // the empty line after the last newline

    // Backward from the end finds the nearest match first, case-insensitively.
    Search(QStringLiteral("alpha"), false, true);
    ASSERT_TRUE(view.FindInLog());
    // Col counts from the caret at the end of the selection: "alpha" fills columns 8 to 12 of
    // "fourth alpha line", so 13 is shown.
    EXPECT_EQ(view.SearchStatus()->text(), QStringLiteral("Found at Line: 4 Col: 13"));
    ASSERT_TRUE(view.FindInLog());
    EXPECT_EQ(view.SearchStatus()->text(), QStringLiteral("Found at Line: 2 Col: 13"));

    // Case sensitive: only line 2 has "Alpha"; forward from line 2 there is none left.
    Search(QStringLiteral("Alpha"), false, false, true);
    EXPECT_FALSE(view.FindInLog());
    EXPECT_EQ(view.SearchStatus()->text(), QStringLiteral("Text not found!"));
    // A failed search keeps the previous selection.
    EXPECT_EQ(view.TextView()->textCursor().selectedText(), QStringLiteral("Alpha")); // selection kept
}

TEST_F(LogViewTest, BackwardSearchOnlyReachesTextAfterTheCaretWhenGlobal)
{
    // False opens at the first line with backward search unticked.
    ASSERT_TRUE(view.LoadLogFile(fileName, false));
    EXPECT_FALSE(view.BackwordSearch()->isChecked());
    EXPECT_EQ(CaretLine(), 1);

    Search(QStringLiteral("fourth"), false, true);
    EXPECT_FALSE(view.FindInLog());
    EXPECT_EQ(view.SearchStatus()->text(), QStringLiteral("Text not found!"));

    Search(QStringLiteral("fourth"), true, true);
    EXPECT_TRUE(view.FindInLog());
    EXPECT_EQ(CaretLine(), 4);
}

TEST_F(LogViewTest, EmptySearchTextAsksForOne)
{
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    Search(QString(), true, false);
    // An empty text runs no search and asks the operator for one.
    EXPECT_FALSE(view.FindInLog());
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Enter text to search for"));
}

TEST_F(LogViewTest, RefreshShowsNewLinesWithoutJumpingToTheEnd)
{
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("fifth line\n");
    file.close();

    // The caret keeps its line number instead of moving to the new last line.
    view.RefreshFromDisk();
    EXPECT_TRUE(view.TextView()->toPlainText().contains(QStringLiteral("fifth line")));
    EXPECT_EQ(CaretLine(), 5); // where it was, not the new last line
    EXPECT_EQ(view.FileName(), fileName);
}

TEST_F(LogViewTest, SaveCopyReplacesTheTargetAndReportsAMissingSource)
{
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    WriteFile(QStringLiteral("copy.txt"), "old contents");
    // An existing target is overwritten without a message.
    ASSERT_TRUE(view.SaveCopy(PathOf(QStringLiteral("copy.txt"))));
    EXPECT_EQ(ReadFile(QStringLiteral("copy.txt")), ReadFile(QStringLiteral("app.log")));
    EXPECT_TRUE(op.Asked().empty());

    // The system's error code: no such file or directory.
    const QString missingFolder = PathOf(QStringLiteral("no/such/folder/copy.txt"));
    EXPECT_FALSE(view.SaveCopy(missingFolder));
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Copy of ") + fileName + QStringLiteral(" to \r\n") + missingFolder
                                      + QStringLiteral(" failed.\r\n[Error Code: %1]").arg(ENOENT));

    // The source is removed after loading, so SaveCopy looks at the file on disk, not at the text
    // shown.
    QFile::remove(fileName);
    op.ClearAsked();
    EXPECT_FALSE(view.SaveCopy(PathOf(QStringLiteral("copy.txt"))));
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Source file ") + fileName + QStringLiteral(" does not exist."));
}

// The save dialog opens in the home folder, never in the working directory of the process.
TEST_F(LogViewTest, SaveAsStartsInTheHomeFolder)
{
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    const QString before = QDir::currentPath();
    // The working directory becomes the root, so a dialog that opened there would show the wrong
    // folder.
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    QString shownFolder;
    // The zero-delay timer runs inside the modal dialog's event loop, records its folder and
    // rejects it so SaveAs returns.
    QTimer::singleShot(0, [&shownFolder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    view.SaveAs();
    QDir::setCurrent(before);
    // Canonical paths make the comparison hold through symbolic links.
    EXPECT_EQ(QFileInfo(shownFolder).canonicalFilePath(), QFileInfo(nv::ProgramFolder()).canonicalFilePath());
}

// Saving the log onto itself, by its own name or another one, is refused and leaves it whole.
TEST_F(LogViewTest, SaveCopyOntoTheViewedFileIsRefused)
{
    const QByteArray content = ReadFile(QStringLiteral("app.log"));
    ASSERT_TRUE(QDir(Home()).mkdir(QStringLiteral("sub")));
    // A symbolic link to app.log under sub.
    ASSERT_TRUE(QFile::link(fileName, PathOf(QStringLiteral("sub/link.log"))));
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    // Three names for the viewed file: as given, through "..", and through the link.
    const QString sameFile[] = {fileName, PathOf(QStringLiteral("sub/../app.log")),
                                PathOf(QStringLiteral("sub/link.log"))};
    for (const QString& destination : sameFile) {
        op.ClearAsked();
        EXPECT_FALSE(view.SaveCopy(destination)) << destination.toStdString();
        EXPECT_EQ(ReadFile(QStringLiteral("app.log")), content) << destination.toStdString();
        ASSERT_EQ(op.Asked().size(), 1u);
        EXPECT_EQ(op.Asked()[0].Type, TMsgDlgType::mtWarning);
        EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("Copy of ") + fileName + QStringLiteral(" to \r\n") + destination
                                          + QStringLiteral(" failed.\r\n[Error Code: %1]").arg(EINVAL));
    }
    // No copy or leftover file appears beside app.log.
    EXPECT_EQ(QDir(Home()).entryList(QDir::Files), (QStringList{QStringLiteral("app.log")})); // no copy left behind
}

// A copy that runs out of room leaves the existing file as it was, and no half copy beside it.
TEST_F(LogViewTest, FailedCopyLeavesTheDestinationAlone)
{
    WriteFile(QStringLiteral("app.log"), QByteArray(4000, 'x'));
    WriteFile(QStringLiteral("copy.txt"), "earlier copy");
    ASSERT_TRUE(view.LoadLogFile(fileName, true));
    {
        // A 1000-byte file size limit, below the 4000-byte source.
        TFileSizeLimit full(1000);
        ASSERT_TRUE(full.Set());
        EXPECT_FALSE(view.SaveCopy(PathOf(QStringLiteral("copy.txt"))));
    }
    ASSERT_EQ(op.Asked().size(), 1u);
    // EFBIG, the error for a write past the file size limit.
    EXPECT_TRUE(op.Asked()[0].Text.endsWith(QStringLiteral("[Error Code: %1]").arg(EFBIG)))
        << op.Asked()[0].Text.toStdString();
    EXPECT_EQ(ReadFile(QStringLiteral("copy.txt")), QByteArray("earlier copy"));
    // Only the two original files remain, so no partial copy was left behind.
    EXPECT_EQ(QDir(Home()).entryList(QDir::Files),
              (QStringList{QStringLiteral("app.log"), QStringLiteral("copy.txt")}));
}

TEST_F(LogViewTest, ShowLogFileReportsAMissingFile)
{
    const QString missing = PathOf(QStringLiteral("AR20261213.log"));
    // A missing file only produces an information message.
    ShowLogFile(op, missing, nullptr);
    ASSERT_EQ(op.Asked().size(), 1u);
    EXPECT_EQ(op.Asked()[0].Text, QStringLiteral("The file ") + missing + QStringLiteral(" does not exist."));
    EXPECT_EQ(op.Asked()[0].Type, TMsgDlgType::mtInformation);
}

} // namespace
