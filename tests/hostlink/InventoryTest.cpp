/*
 * Checks the inventory reader against files built from fixed-size records. It covers several
 * behaviours: only whole records load, a short or missing file leaves the target as it was, the
 * load callbacks fire, FindCart bisects the sorted records and compares beyond-ASCII carts by
 * their bytes, and random bytes load without crashing. Each test writes CMINVZZ.DAT into the
 * temporary home with Record and WriteFile, loads it into the fixture's inventory through the
 * fixture's reader, then queries the static record helpers.
 */
#include "TestHome.h"
#include "nvCCCInventory.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Builds one zero-filled record. The cart goes in bytes 0 to 8 and the description in bytes 9 to
// 33, each cut to its field, then 21 bytes of 'x' follow from byte 34. A short name therefore
// leaves zero bytes inside its field.
QByteArray Record(const char* cart, const char* desc)
{
    QByteArray r(kInventoryRecordSize, '\0');
    std::memcpy(r.data(), cart, std::min<std::size_t>(std::strlen(cart), 9));
    std::memcpy(r.data() + 9, desc, std::min<std::size_t>(std::strlen(desc), 25));
    r.replace(34, 21, QByteArray(21, 'x'));
    return r;
}

class InventoryTest : public TTempHomeTest
{
protected:
    QString File() const { return PathOf(QStringLiteral("CMINVZZ.DAT")); }
    TnvCCCInventory reader;
    TInventory inventory;
};

TEST_F(InventoryTest, WholeRecordsOnlyAndShortFilesDoNotLoad)
{
    const QByteArray two = Record("A001", "First cart") + Record("A002", "Second cart");
    // 54 bytes is less than one whole record, so the load must fail.
    WriteFile(QStringLiteral("CMINVZZ.DAT"), two.left(54));
    inventory.resize(3);
    // A failed load must leave the earlier contents of the inventory as they were, and a missing
    // file fails the same way.
    EXPECT_FALSE(reader.LoadInventory(inventory, File(), false));
    EXPECT_EQ(inventory.size(), 3u); // untouched
    EXPECT_FALSE(reader.LoadInventory(inventory, PathOf(QStringLiteral("missing.DAT")), false));
    EXPECT_EQ(inventory.size(), 3u);

    // 110 bytes is exactly two records, and 111 adds one stray byte. Both load as two records, the
    // partial tail being dropped.
    for (const int size : {110, 111}) {
        WriteFile(QStringLiteral("CMINVZZ.DAT"), (two + "z").left(size));
        std::vector<int> progress;
        bool endOk = false;
        QString begun;
        // The callbacks are set again on each pass so the captured values belong to this load
        // only. The begin callback must report a load, not a save, of this very file.
        reader.OnLoadBegin = [&](TnvCCCInventory&, int, bool saving, const QString& f) {
            EXPECT_FALSE(saving);
            begun = f;
        };
        reader.OnLoadProgress = [&](TnvCCCInventory&, int p) { progress.push_back(p); };
        reader.OnLoadEnd = [&](TnvCCCInventory&, int p, bool ok) {
            EXPECT_EQ(p, 100);
            endOk = ok;
        };
        ASSERT_TRUE(reader.LoadInventory(inventory, File(), true)) << size;
        ASSERT_EQ(inventory.size(), 2u);
        EXPECT_TRUE(endOk);
        EXPECT_EQ(begun, File());
        // A two-record file reports progress once, at 100.
        EXPECT_EQ(progress, std::vector<int>{100});
        EXPECT_EQ(TnvCCCInventory::RecordCart(inventory[1]), QStringLiteral("A002"));
        EXPECT_EQ(TnvCCCInventory::RecordDescription(inventory[1]), QStringLiteral("Second cart"));
        // A freshly loaded inventory is taken as sorted by cart.
        EXPECT_EQ(reader.CurrentSortOrder(), TInvSort::isCart);
    }
}

TEST_F(InventoryTest, FindCartBisectsAndAnswersOutsideTheRangeAtOnce)
{
    QByteArray bytes;
    QStringList carts;
    for (int i = 0; i < 333; ++i) {
        // The carts run C000, C003, ..., C996: record i holds 3 × i padded to three digits. The
        // list is therefore sorted, and every number not divisible by three falls between two
        // records.
        const QByteArray cart = QStringLiteral("C%1").arg(i * 3, 3, 10, QLatin1Char('0')).toLatin1();
        bytes += Record(cart.constData(), "song");
        carts.append(QString::fromLatin1(cart));
    }
    WriteFile(QStringLiteral("CMINVZZ.DAT"), bytes);
    ASSERT_TRUE(reader.LoadInventory(inventory, File(), false));
    for (int i = 0; i < carts.size(); ++i)
        ASSERT_EQ(TnvCCCInventory::FindCart(inventory, carts[i]), i) << carts[i].toStdString();
    // Lower-case a to z are matched as upper case. c300 is record 100 because 300 = 3 × 100.
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("c300")), 100);
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("C996")), 332);
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("C001")), -1); // between two records
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("A000")), -1); // before the first
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("Z999")), -1); // after the last
    // '*' sorts below every stored cart, so this is another miss before the first record.
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("****")), -1);
    // An empty inventory gives -1.
    EXPECT_EQ(TnvCCCInventory::FindCart(TInventory(), QStringLiteral("C000")), -1);

    // Short cart fields (a zero byte inside the first four) compare by their bytes.
    WriteFile(QStringLiteral("CMINVZZ.DAT"), Record("AB", "two") + Record("ABC", "three") + Record("ABCD", "four"));
    ASSERT_TRUE(reader.LoadInventory(inventory, File(), false));
    // Record AB holds zero bytes after B, and these sort below any letter. AB, ABC and ABCD
    // therefore stay in order, and each is found at its own index.
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("ab")), 0);
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("ABC")), 1);
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("ABCD")), 2);
}

// The host orders cart fields by their bytes with only a to z upper-cased; a cart is looked up
// the same way, so a cart with a letter beyond ASCII is found by its own name, whichever
// upper case Unicode would give that letter (none, two letters, or one the code page lacks).
TEST_F(InventoryTest, CartsBeyondAsciiAreFoundByTheirOwnName)
{
    // In octal: e acute, micro sign, sharp s, y diaeresis.
    const QList<QByteArray> carts = {"A001", "b\35101", "\265001", "\337001", "\351001", "\377\377\377\377"};
    QByteArray bytes;
    for (const QByteArray& cart : carts)
        bytes += Record(cart.constData(), "song");
    WriteFile(QStringLiteral("CMINVZZ.DAT"), bytes);
    ASSERT_TRUE(reader.LoadInventory(inventory, File(), false));
    for (int i = 0; i < carts.size(); ++i) {
        // Each lookup uses the cart as RecordCart decodes it, so the stored bytes and the query go
        // through the same conversion.
        const QString cart = TnvCCCInventory::RecordCart(inventory[static_cast<std::size_t>(i)]);
        EXPECT_EQ(TnvCCCInventory::FindCart(inventory, cart), i) << i;
    }
    // a to z match either case, other letters do not.
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("B\u00e901")), 1);
    // An upper-case letter outside a to z is not folded, so it misses the record that starts with
    // the lower-case letter.
    EXPECT_EQ(TnvCCCInventory::FindCart(inventory, QStringLiteral("\u00c9001")), -1);
}

TEST_F(InventoryTest, ArbitraryBytesNeverCrash)
{
    // A fixed seed makes every run write the same 50 files.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 50; ++round) {
        QByteArray junk(static_cast<int>(rng.bounded(1, 2000)), '\0');
        for (char& c : junk)
            c = static_cast<char>(rng.bounded(256));
        WriteFile(QStringLiteral("CMINVZZ.DAT"), junk);
        const bool loaded = reader.LoadInventory(inventory, File(), false);
        // Any file holding at least one whole record loads. The record count is the file size
        // divided by the record size, rounded down.
        EXPECT_EQ(loaded, junk.size() >= kInventoryRecordSize);
        if (!loaded)
            continue;
        EXPECT_EQ(inventory.size(), static_cast<std::size_t>(junk.size() / kInventoryRecordSize));
        for (const auto& r : inventory) {
            EXPECT_LE(TnvCCCInventory::RecordCart(r).size(), 4);
            EXPECT_LE(TnvCCCInventory::RecordDescription(r).size(), 25);
            // The records are unsorted junk here, so the result is ignored; the lookup only has to
            // return.
            TnvCCCInventory::FindCart(inventory, TnvCCCInventory::RecordCart(r));
        }
    }
}

} // namespace
