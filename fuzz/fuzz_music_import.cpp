// The music schedulers' exports: the CCC text export (Selector, MusicMaster), POWERGOLD's
// SONG.DAT and the Velkit generic file, imported into the MUSIC table. The first byte picks
// the format and whether the import appends. An import that fails leaves the table as it
// was, and an import that appends keeps every row there was.

#include "FuzzSupport.h"
#include "dbSchema.h"
#include "ffEngine.h"
#include "ffMusicUtil.h"
#include "ffTable.h"
#include "nvOperator.h"

#include <QDir>

#include <memory>

namespace {

TffDatabase* g_db = nullptr;
TffTable* g_music = nullptr;

const QString kMarkCart = QStringLiteral("~MRK");

void PutMark()
{
    if (g_music->FindKey({kMarkCart}))
        return;
    g_music->Insert();
    g_music->FieldByName(QStringLiteral("CartNo")).SetValue(kMarkCart);
    g_music->FieldByName(QStringLiteral("Title")).SetValue(QStringLiteral("Mark"));
    g_music->Post();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    const QString data = fuzz::PathOf(QStringLiteral("Data"));
    QDir().mkpath(data);
    TffAliases::AddAlias(QStringLiteral("Zentor"), data);
    g_db = new TffDatabase;
    g_db->AliasName = QStringLiteral("Zentor");
    g_db->Open();
    for (const ZentorSchema::TTableCheck& check : ZentorSchema::TableChecks())
        g_db->CreateTable(check.Table, check.Wanted);
    g_music = new TffTable(*g_db, QStringLiteral("MUSIC"), QStringLiteral("CartIdx"));
    g_music->Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    const uint8_t choice = in.Byte();
    // Types 0 and 1 share the CCC reader.
    static const int kTypes[] = {0, 1, 2, 3};
    const int type = kTypes[choice % 4];
    const bool append = (choice & 4) != 0;
    const QString path =
        fuzz::WriteFile(QStringLiteral("import.") + MusicSystems::Extension(type), in.Rest());

    PutMark();
    const int before = g_music->RecordCount();
    TffMusicImportClass import;
    const bool ok = import.fImportMusicFile(path, type, false, append, g_music);
    const int after = g_music->RecordCount();
    if (!ok && !append) {
        FUZZ_CHECK(after == before && g_music->FindKey({kMarkCart}), import.Messages.join(u'\n'));
    }
    if (append)
        FUZZ_CHECK(after >= before && g_music->FindKey({kMarkCart}), import.Messages.join(u'\n'));
    return 0;
}
