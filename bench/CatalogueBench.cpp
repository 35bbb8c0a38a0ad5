// Times the lookups of a play start on realistic sizes:
//  - loading a 200,000-record host inventory and looking up 100,000 carts in it;
//  - walking 500 categories of 20 masks each for 10,000 carts.
//
//   build-tests/bench/catalogue_bench

#include "CartMask.h"
#include "CatalogueLookups.h"
#include "dbSchema.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "nvCCCInventory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// Writes n as exactly four base-36 digits, most significant first and zero-padded; for example 7 *
// 36 = 252 gives "0070". Only values below 36^4 = 1,679,616 keep every digit, and the largest used
// here, 199,999 * 7 = 1,399,993, fits.
QByteArray Base36(int n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // A fixed seed draws the same lookup carts on every run, so the timings compare run to run.
    QRandomGenerator rng(42);

    // Inventory: every 7th base-36 cart number, so lookups also miss.
    constexpr int kRecords = 200000;
    const QString invFile = temp.filePath(QStringLiteral("CMINVZZ.DAT"));
    {
        QFile f(invFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray all;
        // The whole file is built in memory with its final size reserved up front, then written in
        // one call.
        all.reserve(kRecords * kInventoryRecordSize);
        for (int i = 0; i < kRecords; ++i) {
            // Each record is zero-filled, with the cart in its first four bytes and the
            // description from offset 9. The longest description, "Description 199999", is 18
            // bytes, so the record size must be at least 27.
            QByteArray r(kInventoryRecordSize, '\0');
            // Only multiples of 7 are stored, so carts drawn from 0 to kRecords * 7 hit about one
            // time in seven.
            const QByteArray cart = Base36(i * 7);
            std::memcpy(r.data(), cart.constData(), 4);
            const QByteArray desc = "Description " + QByteArray::number(i);
            std::memcpy(r.data() + 9, desc.constData(), static_cast<std::size_t>(desc.size()));
            all += r;
        }
        f.write(all);
    }
    TnvCCCInventory reader;
    TInventory inventory;
    QElapsedTimer t;
    t.start();
    // Only the load is timed; the lookups below are timed apart from it.
    reader.LoadInventory(inventory, invFile, false);
    const qint64 loadMs = t.elapsed();
    QStringList lookups;
    for (int i = 0; i < 100000; ++i)
        lookups.append(QString::fromLatin1(Base36(static_cast<int>(rng.bounded(kRecords * 7)))));
    t.restart();
    int found = 0;
    for (const QString& cart : lookups)
        found += TnvCCCInventory::FindCart(inventory, cart) >= 0 ? 1 : 0;
    const qint64 findMs = t.elapsed();
    std::printf("inventory: %d records loaded in %lld ms; 100000 lookups (%d found) in %lld ms\n",
                static_cast<int>(inventory.size()), static_cast<long long>(loadMs), found, static_cast<long long>(findMs));

    // Categories.
    QDir().mkpath(temp.filePath(QStringLiteral("Data")));
    TffDatabase db;
    db.OpenFile(temp.filePath(QStringLiteral("Data/Zentor.db")));
    db.CreateTable(ZentorSchema::CartCatTable(), ZentorSchema::CartCatDictionary());
    TffTable cats(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
    cats.Open();
    // All 500 inserts go into one transaction, so they are committed together.
    db.StartTransaction();
    for (int c = 0; c < 500; ++c) {
        QStringList masks;
        for (int m = 0; m < 20; ++m)
            masks.append(QString::fromLatin1(Base36(c * 20 + m + 1000).left(2)) + QStringLiteral("#?"));
        cats.Insert();
        cats.FieldByName(QStringLiteral("Category")).SetAsString(QStringLiteral("Category %1").arg(c, 3, 10, QLatin1Char('0')));
        cats.FieldByName(QStringLiteral("Masks")).SetAsString(masks.join(u','));
        cats.Post();
    }
    db.Commit();
    QStringList carts;
    for (int i = 0; i < 10000; ++i)
        carts.append(QString::fromLatin1(Base36(static_cast<int>(rng.bounded(36 * 36 * 36 * 36)))));
    t.restart();
    int matched = 0;
    QString category;
    for (const QString& cart : carts)
        matched += CatalogueLookups::FindCategoryOfCart(cats, cart, CartMask::MatchesAny, &category) ? 1 : 0;
    const qint64 walkMs = t.elapsed();
    // walkMs * 1000 / 10,000 carts gives the average in microseconds; for example 50 ms works out
    // to 5.0 us per play start.
    std::printf("categories: 500 x 20 masks, 10000 carts walked (%d matched) in %lld ms (%.1f us per play start)\n",
                matched, static_cast<long long>(walkMs), walkMs * 1000.0 / carts.size());
    return 0;
}
