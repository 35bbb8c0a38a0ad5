/*
 * Checks the pure command builders against fixed bytes for each model number. It also checks the
 * log texts they return when a model needs nothing or is unknown, the length caps and
 * upper-casing, the splitting of a message into PS blocks and their centring, reply parsing and
 * the per-model lookup tables. Each call returns a result whose Bytes and Log are compared
 * directly, so no encoder, socket or thread is involved.
 */
#include "RdsEncoders.h"

#include <gtest/gtest.h>

namespace {

using namespace RdsEncoders;

TEST(RdsEncodersTest, CommandBytesOfEveryModel)
{
    // Lengths are fractions of a day: 205 / 86400 of a day is 205 seconds, which models 3 and 4
    // send back as DURATION=205.
    const double len = 205.0 / 86400.0; // 03:25
    const QString text = QStringLiteral("Live at Leeds the who");
    struct Case
    {
        int model;
        const char* init;
        const char* rt;
        const char* ps;
    };
    // One row per model 0 to 9, each command ending in a carriage return; an empty string means
    // that model sends nothing for that command, and model 9 sends nothing at all. With the third
    // argument true, model 0 sends only the first eight characters "LIVE AT " as PS.
    const Case cases[] = {
        {0, "RT=1\rRT_RATE=5\r", "TEXT=LIVE AT LEEDS THE WHO\r", "PS=LIVE AT \r"},
        {1, "DRTS=5\r", "TEXT=LIVE AT LEEDS THE WHO\r", "DPS=LIVE AT LEEDS THE WHO\r"},
        {2, "DRTS=5\r", "TEXT=LIVE AT LEEDS THE WHO\r", "DPS=LIVE AT LEEDS THE WHO\r"},
        {3, "", "SONGTITLE=LIVE AT LEEDS THE WHO\rARTIST=\rDURATION=205\r", ""},
        {4, "", "RT=8,0,LIVE AT LEEDS THE WHO\rARTIST=\rDURATION=205\r", ""},
        {5, "RT1EN=1\r", "RT1=LIVE AT LEEDS THE WHO\r", "DPS1=LIVE AT LEEDS THE WHO\r"},
        {6, "DRTS=5\r", "TEXT=LIVE AT LEEDS THE WHO\r", "DPS=LIVE AT LEEDS THE WHO\r"},
        {7, "DRTS=5\r", "TEXT=LIVE AT LEEDS THE WHO\r", "DPS=LIVE AT LEEDS THE WHO\r"},
        {8, "", "TEXT=LIVE AT LEEDS THE WHO\r", "PS_TEXT=LIVE AT LEEDS THE WHO\r"},
        {9, "", "", ""},
    };
    for (const Case& c : cases) {
        // The model number is streamed into the failure message so a mismatch names its row.
        EXPECT_EQ(RDSInit(c.model, 5).Bytes, QByteArray(c.init)) << c.model;
        EXPECT_EQ(RDSText(c.model, text, len).Bytes, QByteArray(c.rt)) << c.model;
        EXPECT_EQ(RDSPSText(c.model, text, true).Bytes, QByteArray(c.ps)) << c.model;
    }
    // A rate of 0 comes out as 9 for model 0 and -1 as 3 for model 2, so the rate is not always
    // passed through as given.
    EXPECT_EQ(RDSInit(0, 0).Bytes, QByteArray("RT=1\rRT_RATE=9\r"));
    EXPECT_EQ(RDSInit(2, -1).Bytes, QByteArray("DRTS=3\r"));
    EXPECT_EQ(RDSInit(3, 5).Log, QStringLiteral("RDSInit: FMB80 does not require text speed initialization."));
    EXPECT_EQ(RDSInit(8, 5).Log, QStringLiteral("RDSInit: Audemat Silver does not require text speed initialization."));
    EXPECT_EQ(RDSInit(12, 5).Log, QStringLiteral("RDSInit: Initialization not sent, unknown encoder type"));
    EXPECT_EQ(RDSText(9, text, len).Log, QStringLiteral("RDSText: Text not sent, unknown encoder type"));
    // With the third argument false, model 0 returns no bytes at all, only this log line.
    EXPECT_EQ(RDSPSText(0, text, false).Log, QStringLiteral("RDSPSText: Dynamic PS text not supported by encoder."));
    EXPECT_TRUE(RDSPSText(0, text, false).Bytes.isEmpty());
    EXPECT_EQ(RDSPSText(3, text, true).Log, QStringLiteral("RDSPSText: Dynamic PS text is handled directly by the FMB80 encoder."));
    EXPECT_EQ(RDSPSText(9, text, true).Log, QStringLiteral("RDSPSText: Dynamic text not sent, unsupported or unknown encoder type"));

    // Limits: 64 for RadioText; 64 or 128 for PS by model; only a to z are upper-cased.
    const QString seventy = QString(70, u'a');
    // Seventy lower-case letters are cut to 64 and upper-cased.
    EXPECT_EQ(RDSText(0, seventy, 0).Bytes, "TEXT=" + QByteArray(64, 'A') + "\r");
    // Four bytes of "DPS=", 64 characters and the carriage return; model 5 allows 128 after its
    // five-byte "DPS1=".
    EXPECT_EQ(RDSPSText(1, QString(200, u'b'), false).Bytes.size(), 4 + 64 + 1);
    EXPECT_EQ(RDSPSText(5, QString(200, u'b'), false).Bytes.size(), 5 + 128 + 1);
    // The accented letter is left as it is and written as its Latin-1 byte 0xE9.
    EXPECT_EQ(RDSText(1, QStringLiteral("caf\u00e9"), 0).Bytes, QByteArray("TEXT=CAF\xe9\r"));
    // A length of 0 still produces the DURATION line, with 0.
    EXPECT_EQ(RDSText(3, text, 0).Bytes, QByteArray("SONGTITLE=LIVE AT LEEDS THE WHO\rARTIST=\rDURATION=0\r"));
}

TEST(RdsEncodersTest, PsBlocks)
{
    QString log;
    // Short words share a block while they fit ("GO TO", "THE SHOW"). A word that is too long is
    // cut with a hyphen ending one block and starting the next. In both cut cases the last block
    // carries a trailing space.
    EXPECT_EQ(pCreateBlocks(QStringLiteral("THE LONGESTWORDHERE NOW"), &log),
              (QStringList{QStringLiteral("THE"), QStringLiteral("LONGEST-"), QStringLiteral("-WORDHERE"), QStringLiteral("NOW ")}));
    EXPECT_EQ(pCreateBlocks(QStringLiteral("GO TO THE SHOW"), &log),
              (QStringList{QStringLiteral("GO TO"), QStringLiteral("THE SHOW")}));
    EXPECT_EQ(pCreateBlocks(QStringLiteral("ABCDEFGHIJKLMNOPQRST"), &log),
              (QStringList{QStringLiteral("ABCDEFG-"), QStringLiteral("-HIJKLMN"), QStringLiteral("-OPQRST ")}));
    // The splits above write nothing into the log string passed in.
    EXPECT_TRUE(log.isEmpty());
    // Only spaces means zero words: an empty list and a single log line quoting the input.
    EXPECT_TRUE(pCreateBlocks(QStringLiteral("   "), &log).isEmpty());
    EXPECT_EQ(log, QStringLiteral("pCreateBlocks: Message word count = 0, aborted. (\"   \")"));

    // Centring trims whitespace and pads to eight, the odd space going right: "GO TO" has 3 spaces
    // to share, 1 left and 2 right; "NOW " becomes 2 left and 3 right. A block of nine characters
    // comes back unchanged.
    EXPECT_EQ(CenterBlock(QStringLiteral("GO TO")), QStringLiteral(" GO TO  "));
    EXPECT_EQ(CenterBlock(QStringLiteral("NOW ")), QStringLiteral("  NOW   "));
    EXPECT_EQ(CenterBlock(QStringLiteral("-WORDHERE")), QStringLiteral("-WORDHERE"));
    EXPECT_EQ(CenterBlock(QStringLiteral("\tAB\r")), QStringLiteral("   AB   "));
}

TEST(RdsEncodersTest, Replies)
{
    struct Case
    {
        int model;
        const char* reply;
        bool tcp;
        bool error;
        bool password;
        const char* log;
    };
    // Only some models over TCP treat a reply asking for the password as a password prompt: model
    // 2 sends "PASSWORD" over serial and model 1 sends it over TCP, and neither sets Password.
    // Models 3, 8 and unknown types never flag an error; they log the reply with the model's name
    // instead.
    const Case cases[] = {
        {0, "!", false, true, false, "dmRBDS ERROR:  response from encoder: !"},
        {0, "+", false, false, false, ""},
        {2, "no", true, true, false, "dmRBDS ERROR:  response from encoder: no"},
        {2, "Password:", true, false, true, ""},
        {2, "PASSWORD", false, false, false, ""},
        {1, "PASSWORD", true, false, false, ""},
        {7, "enter password", true, false, true, ""},
        {5, "-", false, true, false, "dmRBDS ERROR:  response from encoder: -"},
        {5, "/", false, true, false, "dmRBDS ERROR:  response from encoder: /"},
        {3, "NO", false, false, false, "Data received from FMB80. Data: NO"},
        {8, "x", false, false, false, "Data received from Audemat-Aztec Silver. Data: x"},
        {11, "x", false, false, false, "Data received from unknown RDS encoder type. Data: x"},
    };
    for (const Case& c : cases) {
        // The reply is built as Latin-1 and the connection kind is passed in, since it changes the
        // result.
        const TReply r = CheckReply(c.model, QString::fromLatin1(c.reply), c.tcp);
        EXPECT_EQ(r.Error, c.error) << c.model << c.reply;
        EXPECT_EQ(r.Password, c.password) << c.model << c.reply;
        EXPECT_EQ(r.Log, QString::fromLatin1(c.log)) << c.model << c.reply;
    }
    // Name, baud rate, TCP and mode lookups are keyed by the same model numbers as the command
    // builders.
    EXPECT_EQ(ModelName(2), QStringLiteral("Inovonics 713"));
    EXPECT_EQ(DefaultBaudRate(5), QStringLiteral("2400"));
    EXPECT_EQ(BaudRates(8), QStringList{QStringLiteral("9600")});
    EXPECT_TRUE(TcpPossible(7));
    EXPECT_FALSE(TcpPossible(6));
    EXPECT_FALSE(BlockModeAllowed(3));
    EXPECT_FALSE(DynamicPs(0));
}

} // namespace
