// The INI reader and writer on a file of any content: every section and key is read, one
// value is written, and reading it back gives the value written while every other value of
// the file stays as it was. Typed values go through the editor the same way.

#include "FuzzSupport.h"
#include "nvIniFiles.h"
#include "nvTextCodec.h"

#include <QFile>
#include <QMap>

#include <cstring>

namespace {

// A section or key name of letters, digits and a few marks, blanks only inside.
QString Name(const QByteArray& raw)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._-";
    QString name;
    for (char c : raw)
        name += QChar::fromLatin1(kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)]);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("S") : name;
}

// Every value the file holds, by lower-case section and key, as the first match reads it.
QMap<QString, QString> AllValues(const QString& path)
{
    QMap<QString, QString> values;
    for (const QString& section : nv::TIniFileAccess::SectionNames(path)) {
        for (const QString& key : nv::TIniFileAccess::SectionKeys(path, section)) {
            const QString id = section.toLower() + u'\n' + key.toLower();
            if (values.contains(id))
                continue;
            QString value;
            FUZZ_CHECK(nv::TIniFileAccess::Read(path, section, key, &value), id);
            values.insert(id, value);
        }
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TInput in(data, size);
    const QString section = Name(in.Field().left(16));
    const QString key = Name(in.Field().left(16));
    const QByteArray rawValue = in.Field();
    const int number = static_cast<int>(in.Byte() << 24 | in.Byte() << 16 | in.Byte() << 8 | in.Byte());
    const QString path = fuzz::WriteFile(QStringLiteral("Fuzz.ini"), in.Rest());

    const QMap<QString, QString> before = AllValues(path);
    const QString value = nv::FromWin1252(rawValue);
    FUZZ_CHECK(nv::TIniFileAccess::Write(path, section, key, value), section + u'/' + key);
    QString readBack;
    FUZZ_CHECK(nv::TIniFileAccess::Read(path, section, key, &readBack), section + u'/' + key);
    // A line break cannot live in a value: it is written as a blank.
    QString expected = value;
    expected.replace(u'\r', u' ').replace(u'\n', u' ');
    FUZZ_CHECK(readBack == expected, QStringLiteral("wrote \"%1\" read \"%2\"").arg(expected, readBack));

    QMap<QString, QString> after = AllValues(path);
    const QString id = section.toLower() + u'\n' + key.toLower();
    FUZZ_CHECK(after.take(id) == expected, id);
    QMap<QString, QString> others = before;
    others.remove(id);
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        FUZZ_CHECK(after.value(it.key()) == it.value(), it.key() + QStringLiteral(" was \"") + it.value() +
                                                            QStringLiteral("\" is \"") +
                                                            after.value(it.key()) + u'"');

    // The editor's typed values, on a file it will use.
    QString reason;
    if (nv::TIniFileAccess::Usable(path, &reason)) {
        const TIniEditor editor(path, TFileLocation::PathInFileName);
        FUZZ_CHECK(editor.WriteInt(section, key, number), section);
        FUZZ_CHECK(editor.ReadInt(section, key, number ^ 1) == number, QString::number(number));
        const bool flag = (number & 1) != 0;
        FUZZ_CHECK(editor.WriteBool(section, key, flag), section);
        FUZZ_CHECK(editor.ReadBool(section, key, !flag) == flag, QString::number(flag));
        FUZZ_CHECK(editor.ReadStr(section, key, QString()).size() <= nv::kIniMaxValueLength, section);
    }
    return 0;
}
