// The host's inventory file: the records as the file holds them, then the same records in
// the cart order the host keeps, where every cart must be found again.

#include "FuzzSupport.h"
#include "nvCCCInventory.h"
#include "nvTextCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// The cart key as the host orders it: up to 4 bytes before a zero byte, a to z upper-cased,
// compared byte by byte.
QByteArray HostKey(const TInventoryRecord& r)
{
    QByteArray key;
    for (int i = 0; i < 4 && r[static_cast<std::size_t>(i)] != 0; ++i) {
        const char c = r[static_cast<std::size_t>(i)];
        key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString path = fuzz::WriteFile(QStringLiteral("CMINVZZ.DAT"), bytes);
    TnvCCCInventory reader;
    TInventory inventory;
    const bool loaded = reader.LoadInventory(inventory, path, false);
    FUZZ_CHECK(loaded == (bytes.size() >= kInventoryRecordSize), QString::number(bytes.size()));
    FUZZ_CHECK(inventory.size() == static_cast<std::size_t>(loaded ? bytes.size() / kInventoryRecordSize : 0),
               QString::number(inventory.size()));
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        FUZZ_CHECK(std::memcmp(inventory[i].data(), bytes.constData() + i * kInventoryRecordSize,
                               kInventoryRecordSize) == 0,
                   QString::number(i));
        const int found = TnvCCCInventory::FindCart(inventory, TnvCCCInventory::RecordCart(inventory[i]));
        FUZZ_CHECK(found < 0 || HostKey(inventory[static_cast<std::size_t>(found)]) == HostKey(inventory[i]),
                   QString::number(i));
        (void)TnvCCCInventory::RecordDescription(inventory[i]);
    }

    std::stable_sort(
        inventory.begin(), inventory.end(),
        [](const TInventoryRecord& a, const TInventoryRecord& b) { return HostKey(a) < HostKey(b); });
    for (const TInventoryRecord& r : inventory) {
        const QByteArray key = HostKey(r);
        if (key == "****")
            continue; // the host's mark for no cart
        const int found = TnvCCCInventory::FindCart(inventory, nv::FromWin1252(key));
        FUZZ_CHECK(
            found >= 0 && HostKey(inventory[static_cast<std::size_t>(found)]) == key,
            QStringLiteral("cart \"%1\" of %2 records").arg(nv::FromWin1252(key)).arg(inventory.size()));
    }
    return 0;
}
