// The host's directory listing file: loaded, shown in every view, turned into transfer
// requests and local names, and written back, which must give the same listing again.

#include "FuzzSupport.h"
#include "HostFileName.h"
#include "XfrDirInfo.h"
#include "nvHome.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::WriteFile(QStringLiteral("nvDirInfo.Dat"), fuzz::Bytes(data, size));
    TDirListing listing;
    QString warning;
    // Any result other than Loaded must leave no records, so a rejected file never yields part of
    // a listing.
    if (LoadDirInfoFile(path, listing, &warning) != TDirInfoLoad::Loaded) {
        FUZZ_CHECK(listing.Records.isEmpty(), warning);
        return 0;
    }
    // In every view, each row must give exactly as many cell texts as the view declares columns.
    for (int v = 0; v < kDirViewCount; ++v) {
        const auto view = static_cast<TDirView>(v);
        for (const TDirInfoRecord& r : DirViewRows(listing, view))
            FUZZ_CHECK(DirViewRowTexts(r, view).size() == DirViewInfo(view).Columns.size(), r.Name);
    }
    const QString folder = fuzz::PathOf(QStringLiteral("Received"));
    for (const TDirInfoRecord& r : listing.Records) {
        // Whatever the listing names, a received file lands in the transfer folder or nowhere.
        QString local;
        QString why;
        if (HostFileLocalName(DirInfoRequest(r, listing.BaseDir), &local, &why)) {
            // cleanPath resolves "..", so a local name such as "../x" ends up outside the folder
            // and fails the check, as does any separator left in the name.
            const QString full = QDir::cleanPath(nv::JoinPath(folder, local));
            FUZZ_CHECK(full.startsWith(folder + u'/') && !local.contains(u'/') && !local.contains(u'\\'),
                       local);
        }
    }

    // The written listing must load again with the same base folder and the same records in the
    // same order.
    const QString again = fuzz::WriteFile(QStringLiteral("nvDirInfo2.Dat"), DirInfoBytes(listing));
    TDirListing reread;
    FUZZ_CHECK(LoadDirInfoFile(again, reread, &warning) == TDirInfoLoad::Loaded, warning);
    FUZZ_CHECK(reread.BaseDir == listing.BaseDir, reread.BaseDir);
    FUZZ_CHECK(reread.Records.size() == listing.Records.size(), QString::number(reread.Records.size()));
    for (qsizetype i = 0; i < listing.Records.size(); ++i) {
        const TDirInfoRecord& a = listing.Records[i];
        const TDirInfoRecord& b = reread.Records[i];
        FUZZ_CHECK(a.Path == b.Path && a.Name == b.Name && a.Size == b.Size, a.Name);
        // Only a valid date has to survive the round trip; an invalid one may come back as any
        // value.
        FUZZ_CHECK(!a.Date.isValid() || a.Date == b.Date,
                   a.Date.toString(Qt::ISODateWithMs) + u' ' + b.Date.toString(Qt::ISODateWithMs));
    }
    return 0;
}
