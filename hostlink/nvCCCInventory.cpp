/*
 * Reads the host's fixed-size inventory records into a vector and looks up carts in it.
 * LoadInventory copies whole records block by block and reports through the OnLoad callbacks.
 * FindCart then relies on the records being in ascending cart order: it upper-cases the first four
 * characters of the sought cart and of each probed record and compares them byte by byte.
 * RecordCart and RecordDescription decode the two text fields of a record.
 */
#include "nvCCCInventory.h"

#include "nvTextCodec.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <string_view>

namespace {

// The upper-cased bytes of the first 4 characters of the cart field.
std::string_view RawKey(const TInventoryRecord& r)
{
    // The key ends at the first zero byte among the first 4, so a short cart number such as "AB"
    // followed by zeros yields a 2-byte key.
    const void* zero = std::memchr(r.data(), 0, 4);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - r.data()) : 4;
    return std::string_view(r.data(), n);
}

std::array<char, 4> Upper4(std::string_view s, std::size_t* length)
{
    std::array<char, 4> out{};
    std::size_t i = 0;
    for (; i < out.size() && i < s.size(); ++i) {
        const char c = s[i];
        // Only a to z are changed; bytes outside ASCII stay as they are, matching what FindCart
        // does to the sought cart.
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    *length = i;
    return out;
}

// Byte-wise comparison of two keys of at most 4 bytes.
int CompareKeys(const std::array<char, 4>& a, std::size_t an, const std::array<char, 4>& b, std::size_t bn)
{
    // Keys are compared as unsigned bytes, so Windows-1252 letters above 0x7F sort after every
    // ASCII character.
    const std::size_t n = std::min(an, bn);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // On an equal prefix the shorter key sorts first: "AB" is less than "ABC".
    return an == bn ? 0 : (an < bn ? -1 : 1);
}

QString FieldText(const char* data, std::size_t size)
{
    const void* zero = std::memchr(data, 0, size);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    // A field with no zero byte is decoded over its whole size.
    return nv::FromWin1252(data, static_cast<qsizetype>(n));
}

} // namespace

bool TnvCCCInventory::LoadInventory(TInventory& inventory, const QString& fileName, bool processMessages)
{
    QFile file(fileName);
    // Both refusals return before the array is cleared, so the caller's records survive a missing
    // or too short file.
    if (!file.open(QIODevice::ReadOnly) || file.size() < kInventoryRecordSize)
        return false;
    // Trailing bytes that do not fill a whole record are ignored: a 120-byte file gives 2 records.
    const qint64 total = file.size() / kInventoryRecordSize;
    inventory.clear();
    if (OnLoadBegin)
        OnLoadBegin(*this, 0, false, fileName);
    bool ok = true;
    try {
        // An allocation failure here or in push_back is caught below and turns into a false
        // result.
        inventory.reserve(static_cast<std::size_t>(total));
        constexpr qint64 kBlock = 50;
        QByteArray block;
        qint64 read = 0;
        while (read < total) {
            const qint64 want = std::min(kBlock, total - read);
            block = file.read(want * kInventoryRecordSize);
            // A file that shrank while it was read ends the load with what was read.
            const qint64 got = block.size() / kInventoryRecordSize;
            for (qint64 i = 0; i < got; ++i) {
                TInventoryRecord record;
                std::memcpy(record.data(), block.constData() + i * kInventoryRecordSize, kInventoryRecordSize);
                inventory.push_back(record);
                // Events are processed after every record and again after every block, so the
                // interface stays responsive on a long load.
                if (processMessages)
                    QCoreApplication::processEvents();
            }
            read += got;
            if (processMessages)
                QCoreApplication::processEvents();
            if (OnLoadProgress)
                OnLoadProgress(*this, static_cast<int>(read * 100 / total));
            if (got < want) {
                ok = false;
                break;
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    file.close();
    if (OnLoadEnd)
        OnLoadEnd(*this, 100, ok);
    // The loaded array is in file order, which is cart order.
    m_sortOrder = TInvSort::isCart;
    return ok;
}

int TnvCCCInventory::FindCart(const TInventory& inventory, const QString& cart)
{
    if (inventory.empty())
        return -1;
    // Upper-cased like the records' keys, a to z only: Unicode's upper case of a letter beyond
    // ASCII is another byte, or two letters, and the cart would never be found.
    const QByteArray bytes = nv::ToWin1252(cart);
    // A cart of four asterisks is never looked up.
    if (bytes == "****")
        return -1;
    std::size_t kn = 0;
    // Only the first 4 characters of the sought cart count; kn is at most 4.
    const auto k = Upper4(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &kn);
    const auto keyAt = [&](int i, std::size_t* n) { return Upper4(RawKey(inventory[static_cast<std::size_t>(i)]), n); };
    const auto compareAt = [&](int i) {
        std::size_t n = 0;
        const auto key = keyAt(i, &n);
        return CompareKeys(k, kn, key, n);
    };

    const int last = static_cast<int>(inventory.size()) - 1;
    // The ends are checked first: a cart past the last record or before the first cannot be in the
    // array.
    const int vsLast = compareAt(last);
    if (vsLast > 0)
        return -1;
    if (vsLast == 0)
        return last;
    const int vsFirst = compareAt(0);
    if (vsFirst == 0)
        return 0;
    if (vsFirst < 0)
        return -1;

    // From here the cart sorts strictly between the records at low and high.
    int low = 0;
    int high = last;
    for (;;) {
        const int middle = (low + high) / 2;
        // Once low and high are adjacent the middle no longer moves, so the remaining two records
        // are checked directly. Example: keys A, B, C, D, E and cart "BB": middle 2 (C) is greater
        // so high becomes 2; middle 1 (B) is less so low becomes 1; middle 1 equals low, neither 1
        // nor 2 matches, and -1 is returned.
        if (middle == low) {
            if (low >= high)
                return -1;
            for (int i = low; i <= high; ++i) {
                if (compareAt(i) == 0)
                    return i;
            }
            return -1;
        }
        const int c = compareAt(middle);
        if (c == 0)
            return middle;
        if (c < 0)
            high = middle;
        else
            low = middle;
    }
}

QString TnvCCCInventory::RecordCart(const TInventoryRecord& record)
{
    // The cart field is bytes 0 to 8; the cart number is its first 4 characters.
    return FieldText(record.data(), 9).left(4);
}

QString TnvCCCInventory::RecordDescription(const TInventoryRecord& record)
{
    // The description is the 25 bytes from offset 9.
    return FieldText(record.data() + 9, 25).trimmed();
}
