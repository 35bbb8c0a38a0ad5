// zentor-prefshots HOME OUTDIR: opens the preferences of the station in HOME (as made by
// zentor-demoseed) and saves a picture of every page, of the FTP settings dialog and of the
// two editors into OUTDIR, for the manual. Nothing is saved to HOME.
#include "CatalogueModel.h"
#include "OutputsPage.h"
#include "PrefForm.h"
#include "UserDefMsgSetup.h"
#include "dmDB.h"
#include "leMaskEdit.h"
#include "nvHome.h"
#include "nvOperator.h"
#include "nv_icsFTP_Dlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Shows the window and renders it into a PNG chosen by the file extension; prints the outcome and
// returns false only when the file cannot be written.
bool Shoot(QWidget& window, const QString& file)
{
    window.show();
    // Two passes of pending events let the show and the layout work it posts finish before the
    // grab.
    QApplication::processEvents();
    QApplication::processEvents();
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "zentor-prefshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s written\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The argument list includes the program name, so exactly two operands are required.
    if (args.size() != 3) {
        std::fprintf(stderr, "Usage: zentor-prefshots HOME OUTDIR\n");
        return 2;
    }
    const QString home = QDir(args[1]).absolutePath();
    const QDir out(args[2]);
    nv::SetProgramFolder(home);
    THeadlessOperator op;
    TdmData data(op, {});
    QString location;
    // A database that fails to open is reported but not fatal: the pages are still shot, with
    // whatever they show without data.
    if (!data.fActivateDb(false, QString(), &location) || !data.fActivateTables(&location))
        std::fprintf(stderr, "zentor-prefshots: the database did not open (%s)\n", qPrintable(location));

    // Indexed by page number, so the order and the count of nine must match the pages SelectPage
    // walks in the loop below.
    static const char* const names[] = {"billboards", "global",      "host", "channels", "categories",
                                        "rds",        "rds-options", "misc", "outputs"};
    TfrmPrefForm form(nv::JoinPath(home, QStringLiteral("Zentor.ini")), &data, op);
    form.resize(900, 640);
    bool ok = true;
    // The demo has no extra outputs: the page shows three made up for the picture.
    QTemporaryDir scratch;
    // The sample outputs go into a temporary folder that is removed when scratch is destroyed.
    const TIniEditor samples(scratch.filePath(QStringLiteral("Outputs.ini")), TFileLocation::PathInFileName);
    TOutputTarget stream;
    stream.Number = 1;
    stream.Name = QStringLiteral("Stream");
    stream.Kind = TOutputKind::Icecast;
    stream.Enabled = true;
    stream.MusicOnly = true;
    stream.DelaySecs = 8;
    stream.ExpiryText = QStringLiteral("KZEN 101.5 - The sound of the valley");
    stream.Host = QStringLiteral("stream.example.org");
    stream.Mount = QStringLiteral("/live.mp3");
    stream.Password = QStringLiteral("secret");
    TOutputTarget web;
    web.Number = 2;
    web.Name = QStringLiteral("Website");
    web.Enabled = true;
    web.Url = QStringLiteral("https://example.org/api/nowplaying");
    web.Headers = {QStringLiteral("Authorization: Bearer <token>")};
    TOutputTarget shout;
    shout.Number = 3;
    shout.Name = QStringLiteral("Backup stream");
    shout.Kind = TOutputKind::Shoutcast;
    shout.Host = QStringLiteral("backup.example.org");
    shout.Password = QStringLiteral("secret");
    // The identity lambda passes each password through unchanged as it is stored.
    for (const TOutputTarget& t : {stream, web, shout})
        OutputSettings::Store(samples, t, [](const QString& p) { return p; });
    form.OutputsPage()->Load(samples, [](const QString& p) { return p; });
    // File names number pages from 1: page 4 becomes zentor-prefs-5-categories.png.
    for (int page = 0; page < 9; ++page) {
        form.SelectPage(page);
        // Row 1 is chosen only when it exists, that is with at least two rows.
        if (page == 4 && form.CategoryModel()->rowCount() > 1)
            form.SelectCategory(1); // a category with masks and messages
        // Shoot is called before the && so every page is saved even after an earlier failure,
        // while ok keeps any failure.
        ok = Shoot(form, out.filePath(QStringLiteral("zentor-prefs-%1-%2.png")
                                          .arg(page + 1)
                                          .arg(QString::fromLatin1(names[page])))) &&
             ok;
    }
    // Hidden so only one window is on screen for each later picture.
    form.hide();

    TfrmFtpDlg_ics ftp(true, op);
    FtpDlg::TEntries e;
    e.ServerURL = QStringLiteral("ftp.example.org");
    e.ServerFolder = QStringLiteral("nowplaying");
    e.UserName = QStringLiteral("station");
    e.Pwd1 = e.Pwd2 = QStringLiteral("secret");
    ftp.SetEntries(e);
    ok = Shoot(ftp, out.filePath(QStringLiteral("zentor-prefs-ftp-settings.png"))) && ok;
    ftp.hide();

    // Reuses the FTP entries: server, folder and user carry over, while the port, the cleared
    // passwords and the key files change.
    TfrmFtpDlg_ics sftp(true, op);
    e.Port = QStringLiteral("22");
    e.Pwd1 = e.Pwd2 = QString();
    e.Security.Protocol = TFtpSecurity::protoSftp;
    e.Security.KeyFile = QStringLiteral("keys/zentor_ed25519");
    e.Security.KnownHostsFile = QStringLiteral("known_hosts");
    sftp.SetEntries(e);
    ok = Shoot(sftp, out.filePath(QStringLiteral("zentor-prefs-ftp-sftp.png"))) && ok;
    sftp.hide();

    TfrmUserDefMsgSetup templates;
    templates.SetTemplates(QStringLiteral("<%SongTitle%> by <%SongArtist%><%CR%><%LF%>"),
                           QStringLiteral("<%Line1%><%CR%><%LF%><%Line2%>"));
    ok = Shoot(templates, out.filePath(QStringLiteral("zentor-prefs-template-editor.png"))) && ok;
    templates.hide();

    TfrmMaskEdit mask(op);
    mask.SetMask(QStringLiteral("Z?Z?"));
    ok = Shoot(mask, out.filePath(QStringLiteral("zentor-prefs-mask-editor.png"))) && ok;
    mask.hide();
    // Status 1 when any picture could not be written.
    return ok ? 0 : 1;
}
