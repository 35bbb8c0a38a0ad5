// An Excel 97-2003 workbook (BIFF8 in a compound file) holding one sheet with the table: the
// headers in row 1, then one row per exported row. Text cells only.

#include "GridExport.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSector = 512;
// The header lists the first 109 FAT sectors; each further DIFAT sector lists 127 more and
// the sector that follows it.
constexpr quint32 kHeaderFatEntries = 109;
// A 512-byte sector holds 128 four-byte entries; a DIFAT sector uses its last entry as the link,
// leaving 127.
constexpr quint32 kDifatEntries = kSector / 4 - 1;
// The header row counts toward this limit, so at most 65535 table rows fit.
constexpr int kMaxRows = 65536;
constexpr int kMaxCellChars = 255;
constexpr int kCellXf = 15;

// Appends little-endian values to one growing byte array; both the workbook stream and the
// compound file are built with it.
class TBytes
{
public:
    void U8(quint8 v) { m_data.append(static_cast<char>(v)); }
    void U16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void U32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void Raw(const QByteArray& b) { m_data.append(b); }
    void Zeros(qsizetype n) { m_data.append(QByteArray(n, '\0')); }
    QByteArray& Data() { return m_data; }
    qsizetype Size() const { return m_data.size(); }

private:
    QByteArray m_data;
};

// Each record is written as its type, its body length in two bytes, then the body.
void Record(TBytes& out, quint16 type, const QByteArray& body)
{
    out.U16(type);
    out.U16(static_cast<quint16>(body.size()));
    out.Raw(body);
}

QByteArray Bof(quint16 kind)
{
    TBytes b;
    b.U16(0x0600);
    b.U16(kind);
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(0x06);
    return b.Data();
}

QByteArray Font()
{
    TBytes b;
    b.U16(200);    // 10 pt
    b.U16(0);      // plain
    b.U16(0x7FFF); // automatic colour
    b.U16(400);    // normal weight
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(5);
    b.U8(0); // compressed characters
    b.Raw("Arial");
    return b.Data();
}

QByteArray Xf(bool style)
{
    TBytes b;
    b.U16(0);                      // font
    b.U16(0);                      // number format: General
    b.U16(style ? 0xFFF5 : 0x0001); // style XF without parent, or a locked cell XF on style 0
    b.U8(0x20);                    // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(style ? 0x00 : 0xF8);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0); // pattern colours: automatic
    return b.Data();
}

QByteArray Label(int row, int column, const QString& text, TExportCuts& cuts)
{
    // A longer text is cut to 255 characters, and each cut cell adds one to CellsCut.
    if (text.size() > kMaxCellChars)
        ++cuts.CellsCut;
    const QString t = text.left(kMaxCellChars);
    TBytes b;
    b.U16(static_cast<quint16>(row));
    b.U16(static_cast<quint16>(column));
    b.U16(kCellXf);
    b.U16(static_cast<quint16>(t.size()));
    b.U8(1); // UTF-16LE characters
    // Each character is written as one 16-bit unit.
    for (const QChar c : t)
        b.U16(c.unicode());
    return b.Data();
}

QByteArray WorkbookStream(const TExportTable& table, TExportCuts& cuts)
{
    // Cells first, to know the sheet's size.
    std::vector<QStringList> rows;
    rows.push_back(table.Headers);
    for (const TExportRow& r : table.Rows) {
        // Once rows holds kMaxRows lines, header included, further rows are only counted. With
        // 70000 table rows, 65535 are written and 4465 are left out.
        if (static_cast<int>(rows.size()) >= kMaxRows) {
            ++cuts.RowsLeftOut;
            continue;
        }
        // A group row keeps only its first cell.
        rows.push_back(r.Group ? QStringList{r.Cells.value(0)} : r.Cells);
    }
    // Starts at 1 so that an empty table with no headers still has one column.
    int columns = 1;
    for (const QStringList& r : rows)
        columns = std::max(columns, static_cast<int>(r.size()));

    const QString sheetName = QStringLiteral("As-Run Log");
    TBytes globals;
    Record(globals, 0x0809, Bof(0x0005));
    {
        TBytes b;
        b.U16(0x04B0); // UTF-16
        Record(globals, 0x0042, b.Data());
    }
    {
        TBytes b;
        b.U16(0);
        b.U16(0);
        b.U16(0x3000);
        b.U16(0x2000);
        b.U16(0x0038);
        b.U16(0);
        b.U16(0);
        b.U16(1);
        b.U16(0x0258);
        Record(globals, 0x003D, b.Data());
    }
    for (int i = 0; i < 5; ++i)
        Record(globals, 0x0031, Font());
    // XF records are indexed by their order from 0, so the cell XF written after these kCellXf
    // records has index kCellXf, the index Label gives every cell.
    for (int i = 0; i < kCellXf; ++i)
        Record(globals, 0x00E0, Xf(true));
    Record(globals, 0x00E0, Xf(false));
    {
        TBytes b;
        b.U16(0x8000); // built-in style on XF 0
        b.U8(0);       // Normal
        b.U8(0xFF);
        Record(globals, 0x0293, b.Data());
    }
    // Remembered so the sheet's offset can be filled in once the size of the globals is known.
    const qsizetype boundSheetAt = globals.Size();
    {
        TBytes b;
        b.U32(0); // sheet offset, patched below
        b.U8(0);
        b.U8(0);
        b.U8(static_cast<quint8>(sheetName.size()));
        b.U8(0);
        b.Raw(sheetName.toLatin1());
        Record(globals, 0x0085, b.Data());
    }
    Record(globals, 0x000A, QByteArray());

    TBytes sheet;
    Record(sheet, 0x0809, Bof(0x0010));
    {
        TBytes b;
        b.U32(0);
        // The row count here includes the header; the column count is the widest row found above.
        b.U32(static_cast<quint32>(rows.size()));
        b.U16(0);
        b.U16(static_cast<quint16>(columns));
        b.U16(0);
        Record(sheet, 0x0200, b.Data());
    }
    {
        TBytes b;
        b.U16(0x06B6);
        b.U16(0);
        b.U16(0);
        b.U32(0x40);
        b.U16(0);
        b.U16(0);
        b.U32(0);
        Record(sheet, 0x023E, b.Data());
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            // Empty cells get no record at all.
            if (!rows[r][c].isEmpty())
                Record(sheet, 0x0204, Label(static_cast<int>(r), static_cast<int>(c), rows[r][c], cuts));
        }
    }
    Record(sheet, 0x000A, QByteArray());

    QByteArray stream = globals.Data();
    // The sheet follows the globals directly, so its offset is the globals' size. It goes 4 bytes
    // past the record's start, after the 2-byte type and 2-byte length, into the offset field
    // written as 0.
    qToLittleEndian(static_cast<quint32>(stream.size()), stream.data() + boundSheetAt + 4);
    stream += sheet.Data();
    return stream;
}

// A compound file with the one stream "Workbook" (padded to the 4096 bytes below which a
// stream would live in the mini stream).
QByteArray CompoundFile(QByteArray workbook)
{
    if (workbook.size() < 4096)
        workbook.append(QByteArray(4096 - workbook.size(), '\0'));
    const quint32 streamSize = static_cast<quint32>(workbook.size());
    // streamSize is taken before sector padding. A 5000-byte stream records 5000 but occupies 5120
    // bytes, 10 sectors; a 3000-byte stream was already raised to 4096, 8 sectors.
    if (workbook.size() % kSector)
        workbook.append(QByteArray(kSector - workbook.size() % kSector, '\0'));
    const quint32 dataSectors = static_cast<quint32>(workbook.size() / kSector);
    // The FAT covers every sector, its own and the DIFAT's included.
    const auto difatFor = [](quint32 fat) {
        // Ceiling division by 127 of the FAT sectors beyond the header's 109: 110 to 236 FAT
        // sectors need one DIFAT sector, and 237 need two.
        return fat > kHeaderFatEntries ? (fat - kHeaderFatEntries + kDifatEntries - 1) / kDifatEntries : 0;
    };
    quint32 fatSectors = 1;
    // Data sectors come first, then the directory, then the FAT, then the DIFAT. Each FAT sector
    // maps 128 sectors, so the count grows until it maps every sector, its own included. 10 data
    // sectors need 10+1+1 = 12 entries, one FAT sector; 200 need 200+1+2 = 203 entries, two FAT
    // sectors.
    while (dataSectors + 1 + fatSectors + difatFor(fatSectors) > fatSectors * (kSector / 4))
        ++fatSectors;
    const quint32 difatSectors = difatFor(fatSectors);
    const quint32 dirSector = dataSectors;
    const quint32 firstFat = dataSectors + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    TBytes out;
    out.Raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.Zeros(16);
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9);
    out.U16(6);
    out.Zeros(6);
    out.U32(0);
    out.U32(fatSectors);
    out.U32(dirSector);
    out.U32(0);
    out.U32(4096);
    out.U32(kEndOfChain);
    out.U32(0);
    // The DIFAT chain starts right after the FAT only when there are more than 109 FAT sectors;
    // otherwise this field is end-of-chain.
    out.U32(difatSectors > 0 ? firstDifat : kEndOfChain);
    out.U32(difatSectors);
    // The header's 109 slots list the first FAT sectors in order; unused slots are marked free.
    for (quint32 i = 0; i < kHeaderFatEntries; ++i)
        out.U32(i < fatSectors ? firstFat + i : kFreeSect);

    // The header is exactly 512 bytes, so the stream that follows starts at sector 0, where the
    // Workbook entry points.
    out.Raw(workbook);

    // Directory: root, the workbook stream, two unused entries.
    const auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        TBytes e;
        for (const QChar c : name)
            e.U16(c.unicode());
        e.Zeros(64 - name.size() * 2);
        // The name length is in bytes and counts a terminating zero; unused entries get 0.
        e.U16(name.isEmpty() ? 0 : static_cast<quint16>((name.size() + 1) * 2));
        e.U8(type);
        e.U8(type == 0 ? 0 : 1); // black
        e.U32(kNoStream);
        e.U32(kNoStream);
        e.U32(child);
        e.Zeros(16 + 4 + 8 + 8);
        e.U32(start);
        e.U32(size);
        e.U32(0);
        out.Raw(e.Data());
    };
    // The root's child 1 is the Workbook entry, second in order. The root has no mini stream, so
    // its start is end-of-chain and its size 0.
    entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    entry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    entry(QString(), 0, kNoStream, 0, 0);
    entry(QString(), 0, kNoStream, 0, 0);

    TBytes fat;
    for (quint32 s = 0; s < dataSectors; ++s)
        fat.U32(s + 1 < dataSectors ? s + 1 : kEndOfChain);
    fat.U32(kEndOfChain); // the directory
    for (quint32 i = 0; i < fatSectors; ++i)
        fat.U32(kFatSect);
    for (quint32 i = 0; i < difatSectors; ++i)
        fat.U32(kDifSect);
    // The rest of the last FAT sector is filled with free entries so the FAT takes whole sectors.
    while (fat.Size() < static_cast<qsizetype>(fatSectors) * kSector)
        fat.U32(kFreeSect);
    out.Raw(fat.Data());

    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 i = 0; i < kDifatEntries; ++i) {
            // DIFAT sector d lists FAT sectors from 109 + 127*d on, with positions past the last
            // FAT sector marked free; its final word links to the next DIFAT sector or ends the
            // chain.
            const quint32 listed = kHeaderFatEntries + d * kDifatEntries + i;
            out.U32(listed < fatSectors ? firstFat + listed : kFreeSect);
        }
        out.U32(d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    return out.Data();
}

} // namespace

QByteArray ExcelWorkbook(const TExportTable& table, TExportCuts* cuts)
{
    TExportCuts counted;
    QByteArray book = CompoundFile(WorkbookStream(table, counted));
    // The counts go to a local first, so cuts may be null.
    if (cuts)
        *cuts = counted;
    return book;
}
