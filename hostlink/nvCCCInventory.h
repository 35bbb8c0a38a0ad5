#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

// The audio host's inventory "CMINVZZ.DAT": 55-byte records in ascending cart order, no
// header. Bytes 0-8 hold the cart field (its first 4 characters are the cart number), bytes
// 9-33 the description; both end at a zero byte or at the field's end.

inline constexpr int kInventoryRecordSize = 55;
using TInventoryRecord = std::array<char, kInventoryRecordSize>;
using TInventory = std::vector<TInventoryRecord>;

enum class TInvSort
{
    isCart,
    isDesc,
    isBegDate,
    isEndDate
};

class TnvCCCInventory
{
public:
    static QString Version() { return QStringLiteral("2.03 12/08/2012"); }

    TInvSort CurrentSortOrder() const { return m_sortOrder; }
    // Setting the order has no effect: the file is in cart order.
    void SetCurrentSortOrder(TInvSort) {}

    std::function<void(TnvCCCInventory& sender, int percent, bool saving, const QString& fileName)> OnLoadBegin;
    std::function<void(TnvCCCInventory& sender, int percent)> OnLoadProgress;
    std::function<void(TnvCCCInventory& sender, int percent, bool success)> OnLoadEnd;
    // Declared for symmetry with loading; nothing saves an inventory.
    std::function<void(TnvCCCInventory& sender, int percent, bool saving, const QString& fileName)> OnSaveBegin;
    std::function<void(TnvCCCInventory& sender, int percent)> OnSaveProgress;
    std::function<void(TnvCCCInventory& sender, int percent, bool success)> OnSaveEnd;

    // Reads every whole record of the file into the array. A file that cannot be opened or
    // is shorter than one record leaves the array as it was and returns false; a read error
    // returns false with the records read so far in place.
    bool LoadInventory(TInventory& inventory, const QString& fileName, bool processMessages);
    // The index of the cart's record, -1 when it is not there. Relies on the cart order.
    static int FindCart(const TInventory& inventory, const QString& cart);

    // The first 4 characters of the cart field, and the description without surrounding blanks.
    static QString RecordCart(const TInventoryRecord& record);
    static QString RecordDescription(const TInventoryRecord& record);

private:
    TInvSort m_sortOrder = TInvSort::isCart;
};
