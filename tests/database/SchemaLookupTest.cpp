/*
 * Checks the catalogue lookup helpers and the schema row rules on a TDatabaseTest database. They
 * cover finding the category whose cart masks match a cart number, locating categories and music
 * carts by key, the order of messages within a category, and the hooks that fill new messages,
 * delete a category's messages and stamp SysData rows. The fixture links the messages handle to
 * the categories handle as master/detail on Category. Moving the categories cursor therefore
 * changes which messages `msgs` shows, and AddMessage relies on this, placing `cats` before each
 * insert so the new message belongs to that category.
 */
#include "CatalogueLookups.h"
#include "DatabaseFixture.h"
#include "ffTable.h"

#include <gtest/gtest.h>

namespace {

// The same masks rule as the poster's, kept here so the database tests stand alone.
bool SimpleMatcher(const QString& cart, const QString& masks)
{
    for (const QString& m : masks.split(u',')) {
        if (m.size() != cart.size())
            continue;
        bool ok = true;
        for (qsizetype i = 0; i < m.size() && ok; ++i)
            ok = m[i] == u'?' || m[i].toUpper() == cart[i].toUpper();
        if (ok)
            return true;
    }
    return false;
}

class SchemaLookupTest : public TDatabaseTest
{
protected:
    void SetUp() override
    {
        TDatabaseTest::SetUp();
        // Both handles are created and linked, with msgs' BeforePost set to the schema rule,
        // before either is opened.
        cats = std::make_unique<TffTable>(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
        msgs = std::make_unique<TffTable>(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
        msgs->SetMasterSource(cats.get(), QStringLiteral("Category"), QStringLiteral("Category"));
        msgs->BeforePost = ZentorSchema::MessageBeforePost;
        cats->Open();
        msgs->Open();
    }

    void AddCategory(const QString& name, const QString& masks)
    {
        cats->Insert();
        cats->FieldByName(QStringLiteral("Category")).SetAsString(name);
        cats->FieldByName(QStringLiteral("Masks")).SetAsString(masks);
        cats->Post();
    }

    void AddMessage(const QString& category, const QString& desc, const QDateTime& last = {})
    {
        // The category row is made current first, so the master link ties the inserted message to
        // it. An invalid `last` leaves LastDate unset.
        ASSERT_TRUE(CatalogueLookups::LocateCategory(*cats, category));
        msgs->Insert();
        msgs->FieldByName(QStringLiteral("Desc")).SetAsString(desc);
        if (last.isValid())
            msgs->FieldByName(QStringLiteral("LastDate")).SetAsDateTime(last);
        msgs->Post();
    }

    QStringList MessageOrder()
    {
        QStringList out;
        // Walks only the messages of the current category, in the handle's current order.
        for (msgs->First(); !msgs->Eof(); msgs->Next())
            out.append(msgs->FieldByName(QStringLiteral("Desc")).AsString());
        return out;
    }

    std::unique_ptr<TffTable> cats;
    std::unique_ptr<TffTable> msgs;
};

TEST_F(SchemaLookupTest, CategoryWalkTakesTheFirstMatchingNameWithoutCase)
{
    QString category;
    EXPECT_FALSE(CatalogueLookups::FindCategoryOfCart(*cats, QStringLiteral("Z1Z9"), SimpleMatcher, &category));
    AddCategory(QStringLiteral("zebra"), QStringLiteral("Z???"));
    AddCategory(QStringLiteral("Apple"), QStringLiteral("X000,Z1??"));
    AddCategory(QStringLiteral("Music"), QString());
    ASSERT_TRUE(CatalogueLookups::FindCategoryOfCart(*cats, QStringLiteral("Z1Z9"), SimpleMatcher, &category));
    EXPECT_EQ(category, QStringLiteral("Apple"));
    EXPECT_EQ(cats->FieldByName(QStringLiteral("Category")).AsString(), QStringLiteral("Apple")); // stays there
    ASSERT_TRUE(CatalogueLookups::FindCategoryOfCart(*cats, QStringLiteral("Z2Z9"), SimpleMatcher, &category));
    EXPECT_EQ(category, QStringLiteral("zebra"));
    EXPECT_FALSE(CatalogueLookups::FindCategoryOfCart(*cats, QStringLiteral("M001"), SimpleMatcher, &category));

    // LocateCategory trims the name and ignores case. IsMusicCategory likewise accepts " MUSIC "
    // but rejects a longer word.
    EXPECT_TRUE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("  music ")));
    EXPECT_EQ(cats->FieldByName(QStringLiteral("Category")).AsString(), QStringLiteral("Music"));
    EXPECT_FALSE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("Jingles")));
    EXPECT_TRUE(ZentorSchema::IsMusicCategory(QStringLiteral(" MUSIC ")));
    EXPECT_FALSE(ZentorSchema::IsMusicCategory(QStringLiteral("Musicals")));
}

TEST_F(SchemaLookupTest, MessagesFollowTheirCategoryLeastRecentlyPostedFirst)
{
    AddCategory(QStringLiteral("Promos"), QStringLiteral("P???"));
    AddCategory(QStringLiteral("Weather"), QStringLiteral("W???"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("b"), QDateTime(QDate(2014, 3, 5), QTime(10, 0)));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("never"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("a"), QDateTime(QDate(2014, 3, 4), QTime(10, 0)));
    AddMessage(QStringLiteral("Weather"), QStringLiteral("w1"));

    ASSERT_TRUE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("promos")));
    EXPECT_EQ(msgs->RecordCount(), 3);
    // Within Promos, the message without a LastDate comes first and reads back as NeverPosted().
    // Then "a" comes before "b" because its LastDate is older. Weather's message is not among the
    // three.
    EXPECT_EQ(MessageOrder(), (QStringList{QStringLiteral("never"), QStringLiteral("a"), QStringLiteral("b")}));
    msgs->First();
    EXPECT_EQ(msgs->FieldByName(QStringLiteral("LastDate")).AsDateTime(), ZentorSchema::NeverPosted());

    // Posting the first moves it to the end.
    msgs->Edit();
    // "never" now gets a LastDate later than both others, so after Refresh it moves to the end.
    msgs->FieldByName(QStringLiteral("LastDate")).SetAsDateTime(QDateTime(QDate(2014, 3, 6), QTime(9, 0)));
    msgs->Post();
    msgs->Refresh();
    EXPECT_EQ(MessageOrder(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("never")}));

    ASSERT_TRUE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("Weather")));
    EXPECT_EQ(MessageOrder(), QStringList{QStringLiteral("w1")});
}

TEST_F(SchemaLookupTest, EditorRowRules)
{
    AddCategory(QStringLiteral("Promos"), QStringLiteral("P???"));
    AddCategory(QStringLiteral("Weather"), QStringLiteral("W???"));
    // MessageNewRecord fills BegDate from the date passed in and EndDate with a fixed far-future
    // date.
    msgs->OnNewRecord = [](TffTable& t) { ZentorSchema::MessageNewRecord(t, QDate(2014, 3, 5)); };
    AddMessage(QStringLiteral("Promos"), QStringLiteral("p1"));
    EXPECT_EQ(msgs->FieldByName(QStringLiteral("BegDate")).AsDate(), QDate(2014, 3, 5));
    EXPECT_EQ(msgs->FieldByName(QStringLiteral("EndDate")).AsDate(), QDate(2999, 12, 31));
    EXPECT_EQ(msgs->FieldByName(QStringLiteral("Category")).AsString(), QStringLiteral("Promos"));
    AddMessage(QStringLiteral("Promos"), QStringLiteral("p2"));
    AddMessage(QStringLiteral("Weather"), QStringLiteral("w1"));

    // Deleting Promos runs BeforeDelete, which removes the messages that the linked msgs handle
    // shows for that category. An unlinked handle over all messages then finds only "w1".
    cats->BeforeDelete = [this](TffTable&) { ZentorSchema::DeleteMessagesOfCategory(*msgs); };
    ASSERT_TRUE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("Promos")));
    cats->Delete();
    EXPECT_FALSE(CatalogueLookups::LocateCategory(*cats, QStringLiteral("Promos")));
    TffTable all(db, ZentorSchema::MessagesTable(), QStringLiteral("DescIdx"));
    all.Open();
    EXPECT_EQ(all.RecordCount(), 1);
    EXPECT_EQ(all.FieldByName(QStringLiteral("Desc")).AsString(), QStringLiteral("w1"));

    // SysData stamps.
    TffTable sys(db, ZentorSchema::SysDataTable(), QStringLiteral("ItemIdx"));
    sys.Open();
    const QDateTime t1(QDate(2014, 3, 5), QTime(13, 5, 9, 45));
    sys.Insert();
    sys.FieldByName(QStringLiteral("Item")).SetAsString(ZentorSchema::VersionItem());
    sys.FieldByName(QStringLiteral("ItemNum")).SetAsInteger(2);
    sys.FieldByName(QStringLiteral("Item Note")).SetAsString(ZentorSchema::VersionNote());
    // With true, StampSysData sets the creation stamp. With false, on the later Edit, it sets the
    // edit date and user and leaves RecCreateDate as it was.
    ZentorSchema::StampSysData(sys, true, t1, QStringLiteral("studio"));
    sys.Post();
    sys.Edit();
    ZentorSchema::StampSysData(sys, false, t1.addDays(1), QStringLiteral("night"));
    sys.Post();
    ASSERT_TRUE(sys.FindKey({QStringLiteral("DBVERSION")}));
    EXPECT_EQ(sys.FieldByName(QStringLiteral("RecCreateDate")).AsDateTime(), t1);
    EXPECT_EQ(sys.FieldByName(QStringLiteral("RecEditDate")).AsDateTime(), t1.addDays(1));
    EXPECT_EQ(sys.FieldByName(QStringLiteral("RecEditBy")).AsString(), QStringLiteral("night"));
    // The integer 2 in ItemNum reads back as the string "2".
    EXPECT_EQ(sys.FieldByName(QStringLiteral("ItemNum")).AsString(), QStringLiteral("2"));
    EXPECT_EQ(sys.FieldByName(QStringLiteral("Item Note")).AsString(), ZentorSchema::VersionNote());
}

TEST_F(SchemaLookupTest, MusicLookup)
{
    TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
    QString title = QStringLiteral("kept");
    QString artist = QStringLiteral("kept");
    // FindMusicCart returns false on a closed table and on an empty one, and it leaves title and
    // artist as "kept" in both cases.
    EXPECT_FALSE(CatalogueLookups::FindMusicCart(music, QStringLiteral("Z1Z9"), &title, &artist)); // closed
    music.Open();
    EXPECT_FALSE(CatalogueLookups::FindMusicCart(music, QStringLiteral("Z1Z9"), &title, &artist)); // empty
    music.Insert();
    music.FieldByName(QStringLiteral("CartNo")).SetAsString(QStringLiteral("Z1Z9"));
    music.FieldByName(QStringLiteral("Title")).SetAsString(QStringLiteral("  Live At Leeds "));
    music.FieldByName(QStringLiteral("Artist")).SetAsString(QStringLiteral(" The Who"));
    music.Post();
    EXPECT_EQ(CatalogueLookups::MusicCount(music), 1);
    // The lookup ignores case, and the stored title and artist come back with their leading and
    // trailing spaces trimmed.
    ASSERT_TRUE(CatalogueLookups::FindMusicCart(music, QStringLiteral("z1z9"), &title, &artist));
    EXPECT_EQ(title, QStringLiteral("Live At Leeds"));
    EXPECT_EQ(artist, QStringLiteral("The Who"));
    title = QStringLiteral("kept");
    EXPECT_FALSE(CatalogueLookups::FindMusicCart(music, QStringLiteral("Z1Z8"), &title, &artist));
    EXPECT_EQ(title, QStringLiteral("kept"));
    music.Close();
    // MusicCount gives 0 once the handle is closed, even though the row is still stored.
    EXPECT_EQ(CatalogueLookups::MusicCount(music), 0);
}

} // namespace
