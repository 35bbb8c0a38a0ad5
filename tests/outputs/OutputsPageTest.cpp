/*
 * Drives the outputs settings page as an operator would: one target is stored in a temp
 * Zentor.ini, loaded into the page, then an Icecast target is added and typed into, the old target
 * removed and the page saved. The file is then read back through OutputSettings. Passwords pass
 * through a test scramble that adds a leading "~", so the stored form can be checked in the ini as
 * it stands.
 */
#include "OutputsPage.h"

#include "TestHome.h"
#include "nvIniFiles.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OutputsPageTest : public TTempHomeTest
{
protected:
    TIniEditor Ini() const
    {
        return TIniEditor(PathOf(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    }

    // Scramble and Unscramble undo each other: "s3cret" is stored as "~s3cret" and read back as
    // "s3cret".
    static QString Scramble(const QString& s) { return QStringLiteral("~") + s; }
    static QString Unscramble(const QString& s) { return s.mid(1); }

    // The n-th line edit of the page in layout order.
    static QLineEdit* Edit(TOutputsPage& page, int n) { return page.findChildren<QLineEdit*>().at(n); }
};

TEST_F(OutputsPageTest, TargetsAddedEditedAndRemovedAreWrittenOnSave)
{
    TOutputTarget old;
    old.Number = 1;
    old.Name = QStringLiteral("Old");
    old.Url = QStringLiteral("https://example.org/old");
    ASSERT_TRUE(OutputSettings::Store(Ini(), old, Scramble));

    TOutputsPage page;
    page.Load(Ini(), Unscramble);
    QSignalSpy changed(&page, &TOutputsPage::Changed);
    // The new target becomes the selected row, so the line edits typed into below belong to it and
    // not to the stored one.
    page.AddTarget(TOutputKind::Icecast);
    ASSERT_EQ(page.Targets().size(), 2u);
    // The free number after the existing section.
    EXPECT_EQ(page.Targets()[1].Number, 2);
    auto* list = page.findChild<QListWidget*>(QStringLiteral("lstOutputs"));
    EXPECT_EQ(list->currentRow(), 1);

    // Typed as the operator types: name, host, password.
    QLineEdit* name = Edit(page, 0);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Stream"));
    // Every password-mode edit gets the text, so the test does not depend on where the password
    // field sits in the layout.
    for (QLineEdit* e : page.findChildren<QLineEdit*>()) {
        if (e->echoMode() == QLineEdit::Password)
            QTest::keyClicks(e, QStringLiteral("s3cret"));
    }
    // The spy proves typing emits Changed, and the page's own target list already holds the new
    // name before any save.
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(page.Targets()[1].Name, QStringLiteral("Stream"));
    // Enabled without a host: the page says so before anything is saved.
    EXPECT_FALSE(page.Problem().isEmpty());

    // Removing the stored target before saving means Save must delete the Output1 section, not
    // just leave it untouched.
    page.Select(0);
    page.RemoveSelected();
    ASSERT_TRUE(page.Save(Ini(), Scramble));
    EXPECT_FALSE(Ini().SectionExists(QStringLiteral("Output1")));
    EXPECT_EQ(Ini().ReadStr(QStringLiteral("Output2"), QStringLiteral("Pwd"), QString()),
              QStringLiteral("~s3cret"));
    // Only Output2 survives, with its password unscrambled back to the typed text.
    const std::vector<TOutputTarget> read = OutputSettings::Load(Ini(), Unscramble);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Name, QStringLiteral("Stream"));
    EXPECT_EQ(read[0].Kind, TOutputKind::Icecast);
    EXPECT_EQ(read[0].Password, QStringLiteral("s3cret"));
}

} // namespace
