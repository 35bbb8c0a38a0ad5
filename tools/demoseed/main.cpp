// zentor-demoseed: prepares a demonstration home folder for Zentor: a database with a few
// categories, alternate messages and songs, and a Zentor.ini that talks to zentor-hostsim and
// zentor-rdssim on loopback and writes the billboards into the home's "billboards" folder.

#include "dbSchema.h"
#include "dmDB.h"
#include "ffEngine.h"
#include "ffTable.h"
#include "nvHome.h"
#include "nvIniFiles.h"
#include "nvOperator.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Printed to stdout for --help, and to stderr with exit status 2 when the argument count is wrong.
const char* const kUsage =
    "Usage: zentor-demoseed HOME TEXT-PORT XFR-PORT RDS-PORT\n"
    "\n"
    "Creates the database of a demonstration home folder for Zentor (categories MUSIC, JINGLE\n"
    "and PROMO, their alternate messages and a dozen songs) and writes its Zentor.ini for a\n"
    "host simulator on the two TCP ports and an encoder simulator on RDS-PORT, all on\n"
    "127.0.0.1. Billboards go to HOME/billboards. An existing database is left as it is.\n";

// One demo song row, holding the cart number, title and artist that are written into the music
// table.
struct TSong
{
    const char* Cart;
    const char* Title;
    const char* Artist;
};

// Every cart number starts with "M", the prefix of the mask that SeedDatabase gives to MUSIC.
const TSong kSongs[] = {
    {"M001", "Baba O'Riley", "The Who"},          {"M002", "Heart of Glass", "Blondie"},
    {"M003", "Dreams", "Fleetwood Mac"},          {"M004", "Roxanne", "The Police"},
    {"M005", "Once in a Lifetime", "Talking Heads"}, {"M006", "Superstition", "Stevie Wonder"},
    {"M007", "Take On Me", "a-ha"},               {"M008", "Hounds of Love", "Kate Bush"},
    {"M009", "Into the Mystic", "Van Morrison"},  {"M010", "Pale Blue Eyes", "The Velvet Underground"},
    {"M011", "Ceremony", "New Order"},            {"M012", "Harvest Moon", "Neil Young"},
};

// One alternate message row. Category must be one of the categories that SeedDatabase writes, and
// an empty line is stored as an empty field.
struct TMessage
{
    const char* Category;
    const char* Desc;
    const char* Line1;
    const char* Line2;
    const char* Line3;
};

const TMessage kMessages[] = {
    {"JINGLE", "Station ID", "KZEN 101.5", "The sound of the valley", ""},
    {"JINGLE", "Request line", "KZEN 101.5", "Requests: 555-0101", ""},
    {"PROMO", "Morning show", "Wake up with Dana and Lee", "Weekdays 6 to 10", "KZEN 101.5"},
};

// Creates the database through the same start-up path Zentor uses, then opens it directly and
// fills three tables. Any failure is thrown as std::runtime_error and reported by main.
void SeedDatabase()
{
    // The tables are made the way Zentor makes them on its first start, version stamp included.
    {
        THeadlessOperator op;
        TdmData data(op, {});
        QString location;
        // The location passed back through the last argument goes into the error text.
        if (!data.fActivateDb(false, QString(), &location))
            throw std::runtime_error("unable to create the database: " + location.toStdString());
    }
    TffDatabase db;
    db.AliasName = QStringLiteral("Zentor");
    db.Open();
    TffTable cats(db, ZentorSchema::CartCatTable(), QStringLiteral("CatIdx"));
    TffTable msgs(db, ZentorSchema::MessagesTable(), QStringLiteral("CatIdx"));
    // The schema's hook runs before each message row is posted.
    msgs.BeforePost = ZentorSchema::MessageBeforePost;
    TffTable music(db, ZentorSchema::MusicTable(), QStringLiteral("CartIdx"));
    cats.Open();
    msgs.Open();
    music.Open();
    // Each category is looked up through the CatIdx index. An existing row is edited and a missing
    // one is inserted with its name; either way its mask is set and posted.
    for (const auto& [name, masks] : {std::pair{"MUSIC", "M###"}, std::pair{"JINGLE", "J###"}, std::pair{"PROMO", "P###"}}) {
        // The first start makes some categories already; those get the demo's masks.
        if (cats.FindKey({QString::fromLatin1(name)})) {
            cats.Edit();
        } else {
            cats.Insert();
            cats.FieldByName(QStringLiteral("Category")).SetAsString(QString::fromLatin1(name));
        }
        cats.FieldByName(QStringLiteral("Masks")).SetAsString(QString::fromLatin1(masks));
        cats.Post();
    }
    // Each message is valid from 2000-01-01 to 2999-12-31, so any run date up to the end of 2999
    // falls inside its range.
    for (const TMessage& m : kMessages) {
        msgs.Insert();
        msgs.FieldByName(QStringLiteral("Category")).SetAsString(QString::fromLatin1(m.Category));
        msgs.FieldByName(QStringLiteral("Desc")).SetAsString(QString::fromLatin1(m.Desc));
        msgs.FieldByName(QStringLiteral("Line1")).SetAsString(QString::fromLatin1(m.Line1));
        msgs.FieldByName(QStringLiteral("Line2")).SetAsString(QString::fromLatin1(m.Line2));
        msgs.FieldByName(QStringLiteral("Line3")).SetAsString(QString::fromLatin1(m.Line3));
        msgs.FieldByName(QStringLiteral("BegDate")).SetAsDate(QDate(2000, 1, 1));
        msgs.FieldByName(QStringLiteral("EndDate")).SetAsDate(QDate(2999, 12, 31));
        msgs.Post();
    }
    // Cart numbers are read as Latin-1, but titles and artists as UTF-8, so names outside ASCII
    // would be kept.
    for (const TSong& s : kSongs) {
        music.Insert();
        music.FieldByName(QStringLiteral("CartNo")).SetAsString(QString::fromLatin1(s.Cart));
        music.FieldByName(QStringLiteral("Title")).SetAsString(QString::fromUtf8(s.Title));
        music.FieldByName(QStringLiteral("Artist")).SetAsString(QString::fromUtf8(s.Artist));
        music.Post();
    }
    db.Close();
}

void WriteSettings(const QString& home, int textPort, int xfrPort, int rdsPort)
{
    TIniEditor ini(QDir(home).filePath(QStringLiteral("Zentor.ini")), TFileLocation::PathInFileName);
    // Wraps WriteStr so that section and key can be given as C strings.
    const auto set = [&](const char* section, const char* key, const QString& value) {
        ini.WriteStr(QString::fromLatin1(section), QString::fromLatin1(key), value);
    };
    const QString billboards = QDir(home).filePath(QStringLiteral("billboards"));
    set("General", "ConnectType", QStringLiteral("1"));
    set("General", "AltMessages", QStringLiteral("True"));
    set("TCPIP", "IPAddress", QStringLiteral("127.0.0.1"));
    set("TCPIP", "ListenPort", QString::number(textPort));
    set("TCPIP", "XfrPort", QString::number(xfrPort));
    set("TCPIP", "XfrDir", home);
    set("Music", "UseMusic", QStringLiteral("True"));
    set("Posting", "TextDir", billboards);
    set("Posting", "DefTxtFile", QStringLiteral("Post.txt"));
    set("Posting", "TxtBB", QStringLiteral("Now playing on KZEN 101.5..."));
    set("Posting", "IncludeCartLength", QStringLiteral("True"));
    set("Posting", "PostUserDefTxtFile", QStringLiteral("True"));
    set("Posting", "UserDefTxtFile", QDir(billboards).filePath(QStringLiteral("nowplaying.xml")));
    set("Posting", "UserDefTxtBB",
        QStringLiteral("<nowplaying><title><%SongTitle%></title><artist><%SongArtist%></artist>"
                       "<length><%SongLength%></length></nowplaying>"));
    set("Posting", "UserDefAltTxtBB",
        QStringLiteral("<message><line><%Line1%></line><line><%Line2%></line><line><%Line3%></line></message>"));
    set("RDS", "Enabled", QStringLiteral("True"));
    set("RDS", "Encoder", QStringLiteral("2"));
    set("RDS", "CommMode", QStringLiteral("1"));
    set("RDS", "RDS_IP_Addr", QStringLiteral("127.0.0.1"));
    set("RDS", "RDS_IP_Port", QString::number(rdsPort));
    set("RDS", "SendOptions", QStringLiteral("2"));
}

} // namespace

// Checks the arguments and creates HOME/Data and HOME/billboards. Seeds the database only if its
// file is absent, and always writes the settings. Exits with 0 on success or --help, 2 on bad
// arguments, and 1 on folder or database errors.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args[0] is HOME and args[1] to args[3] are the three
    // ports.
    const QStringList args = app.arguments().mid(1);
    // --help anywhere among the arguments wins over everything else.
    if (args.contains(QStringLiteral("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int ports[3] = {};
    // Each port must parse as an integer from 1 to 65535. "0", "70000" and "abc" are all refused
    // with status 2 before anything is created.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        ports[i] = args[i + 1].toInt(&ok);
        if (!ok || ports[i] < 1 || ports[i] > 65535) {
            std::fprintf(stderr, "zentor-demoseed: %s is not a port number\n", qPrintable(args[i + 1]));
            return 2;
        }
    }
    // The home is made absolute and set as the program folder before the database is touched.
    const QString home = QDir(args[0]).absolutePath();
    nv::SetProgramFolder(home);
    const QString data = QDir(home).filePath(QStringLiteral("Data"));
    if (!QDir().mkpath(data) || !QDir().mkpath(QDir(home).filePath(QStringLiteral("billboards")))) {
        std::fprintf(stderr, "zentor-demoseed: unable to create the folders under %s\n", qPrintable(home));
        return 1;
    }
    // When a database file already exists, seeding is skipped, but the settings below are still
    // rewritten.
    if (!QFile::exists(QDir(data).filePath(QString::fromLatin1(TffDatabase::kFileName)))) {
        try {
            SeedDatabase();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zentor-demoseed: %s\n", e.what());
            return 1;
        }
    }
    WriteSettings(home, ports[0], ports[1], ports[2]);
    std::printf("Demo home ready: %s\n", qPrintable(home));
    return 0;
}
