/*
 * Reads and edits INI files held as plain lists of text lines, so comments, blank lines and
 * unparsed lines survive every edit. Each access loads the whole file into a TIniDocument,
 * decoding it through FromWin1252, and parses lines on demand with ParseLine; each change goes
 * through Modify, which holds a process-wide lock over reading, changing and replacing the file
 * through QSaveFile. TIniFileAccess offers these whole-file operations by path; TIniEditor adds a
 * base folder, rules for empty arguments and typed values, while TnvIniFile uses its path as given
 * with a stricter integer parser. Section and key names match without regard to case.
 */
#include "nvIniFiles.h"

#include "nvHome.h"
#include "nvTextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace nv {
namespace {

// Serialises the read-change-replace cycle of writers in this process.
std::mutex g_writeLock;

// Only space and tab count as blanks; other whitespace stays part of a name or value.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims blanks from both ends; an all-blank line gives the empty string.
QString TrimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Needs at least two characters with the same quote at both ends: a lone '"' or a mix such as 'x"
// is not quoted.
bool IsQuoted(const QString& v)
{
    return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.front() == v.back();
}

// Strips one pair only: a value written as ""x"" reads back as "x".
QString Unquote(const QString& v)
{
    return IsQuoted(v) ? v.mid(1, v.size() - 2) : v;
}

// Line breaks become spaces so the value stays on one line; a value with an outer blank or that
// already looks quoted gets one more pair of double quotes, so reading back through TrimBlanks and
// Unquote returns it unchanged, e.g. " a" is written "" a"" and read as " a".
QString QuoteForWrite(QString v)
{
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    if (v.isEmpty())
        return v;
    if (IsBlank(v.front()) || IsBlank(v.back()) || IsQuoted(v))
        return u'"' + v + u'"';
    return v;
}

// One line of the file as the reader sees it.
struct TLine
{
    // Other covers blank lines, comments and any line that is neither a header nor a key.
    enum Kind
    {
        Other,
        Section,
        Key
    } kind = Other;
    QString name; // section or key name, trimmed
    QString value;
};

// Example: "  Port = '21' " gives a Key named "Port" with value "21"; "=x" and a line without '='
// give Other, so a key must have a name, and "a=b=c" gives value "b=c" because only the first '='
// splits.
TLine ParseLine(const QString& raw)
{
    TLine line;
    const QString t = TrimBlanks(raw);
    if (t.isEmpty() || t.front() == u';' || t.front() == u'#')
        return line;
    if (t.front() == u'[') {
        // Text after the first ']' is ignored, so "[Main] ; note" names section Main, while
        // "[Main" without ']' is Other.
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = TLine::Section;
            line.name = TrimBlanks(QStringView(t).mid(1, close - 1));
        }
        return line;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.kind = TLine::Key;
    line.name = TrimBlanks(QStringView(t).left(eq));
    line.value = Unquote(TrimBlanks(QStringView(t).mid(eq + 1)));
    return line;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole file as lines, with lookups by section and key.
class TIniDocument
{
public:
    // A missing or unreadable file loads as an empty document, so reads return their defaults and
    // a write creates the file.
    explicit TIniDocument(const QString& path)
        : TIniDocument(ReadBytes(path))
    {
    }

    // The document of bytes already read.
    explicit TIniDocument(const QByteArray& bytes)
    {
        const QString text = FromWin1252(bytes);
        // Splitting on LF and dropping a CR at each line end loads CRLF and LF files alike.
        m_lines = text.split(u'\n');
        for (QString& l : m_lines) {
            if (l.endsWith(u'\r'))
                l.chop(1);
        }
        // A file ending in a line break yields one empty last element, e.g. "a\r\n" splits into
        // "a" and ""; dropping it keeps Save from adding a blank line on every round trip.
        if (!m_lines.isEmpty() && m_lines.back().isEmpty())
            m_lines.removeLast();
    }

    // Index of the section's header line, -1 when absent.
    qsizetype FindSection(const QString& section) const
    {
        // When a section name appears twice, only the first header is ever found, so later
        // same-named sections are invisible to every lookup and edit.
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const TLine l = ParseLine(m_lines[i]);
            if (l.kind == TLine::Section && SameName(l.name, section))
                return i;
        }
        return -1;
    }

    // One past the last line of the section whose header is at index header.
    qsizetype SectionEnd(qsizetype header) const
    {
        // A section runs until the next header or the end of the file; blank and comment lines in
        // between belong to it.
        qsizetype i = header + 1;
        while (i < m_lines.size() && ParseLine(m_lines[i]).kind != TLine::Section)
            ++i;
        return i;
    }

    // Returns the first matching key line of the first matching section; found receives the parsed
    // line, so callers get the key as spelled in the file and the value already unquoted.
    qsizetype FindKey(const QString& section, const QString& key, TLine* found = nullptr) const
    {
        const qsizetype h = FindSection(section);
        if (h < 0)
            return -1;
        const qsizetype end = SectionEnd(h);
        for (qsizetype i = h + 1; i < end; ++i) {
            TLine l = ParseLine(m_lines[i]);
            if (l.kind == TLine::Key && SameName(l.name, key)) {
                if (found)
                    *found = std::move(l);
                return i;
            }
        }
        return -1;
    }

    // A key that appears twice in the section is listed twice.
    QStringList Keys(const QString& section) const
    {
        QStringList keys;
        const qsizetype h = FindSection(section);
        if (h < 0)
            return keys;
        const qsizetype end = SectionEnd(h);
        for (qsizetype i = h + 1; i < end; ++i) {
            const TLine l = ParseLine(m_lines[i]);
            if (l.kind == TLine::Key)
                keys.append(l.name);
        }
        return keys;
    }

    // Every header in file order, duplicates included.
    QStringList Sections() const
    {
        QStringList names;
        for (const QString& raw : m_lines) {
            const TLine l = ParseLine(raw);
            if (l.kind == TLine::Section)
                names.append(l.name);
        }
        return names;
    }

    // An existing key keeps its spelling in the file and its whole line is replaced; a missing
    // section is appended at the end of the file as a header followed by the new key.
    void SetValue(const QString& section, const QString& key, const QString& value)
    {
        TLine existing;
        const qsizetype at = FindKey(section, key, &existing);
        if (at >= 0) {
            m_lines[at] = existing.name + u'=' + QuoteForWrite(value);
            return;
        }
        const QString line = key + u'=' + QuoteForWrite(value);
        const qsizetype h = FindSection(section);
        if (h < 0) {
            m_lines.append(u'[' + section + u']');
            m_lines.append(line);
            return;
        }
        // After the last non-blank line of the section, so blank separators stay below it.
        qsizetype insertAt = SectionEnd(h);
        while (insertAt > h + 1 && TrimBlanks(m_lines[insertAt - 1]).isEmpty())
            --insertAt;
        m_lines.insert(insertAt, line);
    }

    // Only the first matching line is removed; false tells Modify there is nothing to save.
    bool RemoveKey(const QString& section, const QString& key)
    {
        const qsizetype at = FindKey(section, key);
        if (at < 0)
            return false;
        m_lines.removeAt(at);
        return true;
    }

    bool RemoveSection(const QString& section)
    {
        const qsizetype h = FindSection(section);
        if (h < 0)
            return false;
        // Removes the header and every line up to the next header, including comments and blank
        // lines inside the section.
        m_lines.remove(h, SectionEnd(h) - h);
        return true;
    }

    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // the old file intact; the file is made readable and writable by its owner alone, and each
    // line, the last included, ends in CRLF.
    bool Save(const QString& path) const
    {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray bytes;
        for (const QString& l : m_lines) {
            bytes += ToWin1252(l);
            bytes += "\r\n";
        }
        // Returning without commit makes QSaveFile discard its temporary file on destruction.
        if (f.write(bytes) != bytes.size())
            return false;
        return f.commit();
    }

private:
    QStringList m_lines;
};

// The lock covers writers in this process only; a change that reports false saves nothing and
// still counts as success, so deleting from a missing file neither fails nor creates it.
template <typename Change>
bool Modify(const QString& path, Change change)
{
    std::lock_guard lock(g_writeLock);
    TIniDocument doc(path);
    if (!change(doc))
        return true; // nothing to change is not a failure
    return doc.Save(path);
}

// A decimal number; a fraction is cut toward zero.
bool ParseIntTruncating(const QString& text, int* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int i = t.toInt(&ok, 10);
    if (ok) {
        *out = i;
        return true;
    }
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        d = QLocale::system().toDouble(t, &ok);
    if (!ok || !std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0)
        return false;
    *out = static_cast<int>(std::trunc(d));
    return true;
}

bool ParseReal(const QString& text, double* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    double d = QLocale::c().toDouble(t, &ok);
    if (!ok)
        d = QLocale::system().toDouble(t, &ok);
    if (!ok)
        return false;
    *out = d;
    return true;
}

// Fifteen significant digits in the shortest form, e.g. 0.1 becomes "0.1" and 1e20 becomes
// "1e+20".
QString RealToText(double value)
{
    return QString::number(value, 'g', 15);
}

// Decimal, or hexadecimal written "$1F" or "0x1F"; nothing else.
bool ParseIntStrict(const QString& text, int* out)
{
    QString t = text.trimmed();
    int base = 10;
    if (t.startsWith(u'$')) {
        t.remove(0, 1);
        base = 16;
    } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        t.remove(0, 2);
        base = 16;
    }
    bool ok = false;
    const int i = t.toInt(&ok, base);
    if (ok)
        *out = i;
    return ok;
}

} // namespace

// Case is ignored for TRUE and YES; any other text, such as "On" or "2", reads as false.
bool IniTextToBool(const QString& text)
{
    return text.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0
           || text.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
}

QString IniBoolToText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A missing file counts as usable because a write will create it; reason must point to a string
// whenever the file exists, as every refusal writes to it.
bool TIniFileAccess::Usable(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (info.isDir()) {
        *reason = QStringLiteral("it is a folder");
        return false;
    }
    if (!info.isFile()) {
        // A pipe or a device would block the read or never end.
        *reason = QStringLiteral("it is not a regular file");
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *reason = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    // A file of whitespace only counts as empty.
    if (bytes.trimmed().isEmpty()) {
        *reason = QStringLiteral("it is empty");
        return false;
    }
    // Text lines hold no control characters but TAB, CR, LF and the old end-of-file mark.
    const auto binary = std::find_if(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\r' && u != '\n' && u != 0x1a;
    });
    // Example: a zero byte at offset 10 gives "byte 0x00 at offset 10".
    if (binary != bytes.end()) {
        *reason = QStringLiteral("it is not a text file (byte 0x%1 at offset %2)")
                      .arg(static_cast<unsigned char>(*binary), 2, 16, QLatin1Char('0'))
                      .arg(binary - bytes.begin());
        return false;
    }
    // Parses the bytes already read, so the file is read once for all checks.
    if (TIniDocument(bytes).Sections().isEmpty()) {
        *reason = QStringLiteral("it holds no [section] line");
        return false;
    }
    return true;
}

bool TIniFileAccess::Read(const QString& path, const QString& section, const QString& key, QString* value)
{
    TLine found;
    // The file is read afresh on every call; nothing is cached between reads.
    if (TIniDocument(path).FindKey(section, key, &found) < 0)
        return false;
    *value = found.value;
    return true;
}

bool TIniFileAccess::Write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    // The change always reports true, so every write saves the file.
    return Modify(path, [&](TIniDocument& doc) {
        doc.SetValue(section, key, value);
        return true;
    });
}

bool TIniFileAccess::DeleteKey(const QString& path, const QString& section, const QString& key)
{
    return Modify(path, [&](TIniDocument& doc) { return doc.RemoveKey(section, key); });
}

bool TIniFileAccess::DeleteSection(const QString& path, const QString& section)
{
    return Modify(path, [&](TIniDocument& doc) { return doc.RemoveSection(section); });
}

QStringList TIniFileAccess::SectionKeys(const QString& path, const QString& section)
{
    return TIniDocument(path).Keys(section);
}

QStringList TIniFileAccess::SectionNames(const QString& path)
{
    return TIniDocument(path).Sections();
}

} // namespace nv

using nv::TIniFileAccess;

// ---------------------------------------------------------------------------------------------
// TIniEditor

TIniEditor::TIniEditor(const QString& fileName, TFileLocation location)
    : m_fileName(fileName)
{
    SetFileLocation(location);
}

void TIniEditor::SetFileLocation(TFileLocation location)
{
    m_location = location;
    // The base folder is fixed here; a later SetProgramFolder takes effect only when
    // SetFileLocation is called again.
    switch (location) {
    case TFileLocation::ApplicationPath:
        m_baseFolder = nv::IncludeTrailingSeparator(nv::ProgramFolder());
        break;
    case TFileLocation::WindowsPath:
        // The per-user configuration folder stands for the Windows folder.
        m_baseFolder = nv::IncludeTrailingSeparator(QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        break;
    case TFileLocation::PathInFileName:
        m_baseFolder.clear();
        break;
    }
}

// Names with a drive letter, or any name when the base is empty, are used as given; one leading
// separator is dropped before joining the base, e.g. base "/home/u/" and "\Station" give
// "/home/u/Station.ini". ".ini" is added only when no dot appears anywhere in the full name, so
// "/home/u.v/Station" gets none.
QString TIniEditor::FullFileName() const
{
    QString name;
    if (m_baseFolder.isEmpty() || (m_fileName.size() > 1 && m_fileName[1] == u':'))
        name = m_fileName;
    else if (m_fileName.startsWith(u'\\') || m_fileName.startsWith(QDir::separator()))
        name = m_baseFolder + m_fileName.mid(1);
    else
        name = m_baseFolder + m_fileName;
    if (!name.contains(u'.'))
        name += QStringLiteral(".ini");
    return name;
}

// An empty section or file name makes reads return their default and writes return false.
bool TIniEditor::Usable(const QString& section) const
{
    return !section.isEmpty() && !m_fileName.isEmpty();
}

QString TIniEditor::ReadStr(const QString& section, const QString& key, const QString& def) const
{
    if (!Usable(section) || key.isEmpty())
        return def;
    QString value;
    if (!TIniFileAccess::Read(FullFileName(), section, key, &value))
        return def;
    // Values longer than kIniMaxValueLength characters are cut to that length.
    return value.left(nv::kIniMaxValueLength);
}

// An empty key erases the whole section and an empty value erases the key, so writing "" removes
// the entry instead of storing it.
bool TIniEditor::WriteStr(const QString& section, const QString& key, const QString& value) const
{
    if (!Usable(section))
        return false;
    if (key.isEmpty())
        return TIniFileAccess::DeleteSection(FullFileName(), section);
    if (value.isEmpty())
        return TIniFileAccess::DeleteKey(FullFileName(), section, key);
    return TIniFileAccess::Write(FullFileName(), section, key, value);
}

bool TIniEditor::ReadBool(const QString& section, const QString& key, bool def) const
{
    // The default goes in as text, so a missing key round-trips to def through IniTextToBool.
    return nv::IniTextToBool(ReadStr(section, key, nv::IniBoolToText(def)));
}

bool TIniEditor::WriteBool(const QString& section, const QString& key, bool value) const
{
    return WriteStr(section, key, nv::IniBoolToText(value));
}

int TIniEditor::ReadInt(const QString& section, const QString& key, int def) const
{
    int value = def;
    // The empty default fails the parse, so a missing or unparsable value returns def.
    return nv::ParseIntTruncating(ReadStr(section, key, QString()), &value) ? value : def;
}

bool TIniEditor::WriteInt(const QString& section, const QString& key, int value) const
{
    return WriteStr(section, key, QString::number(value));
}

double TIniEditor::ReadReal(const QString& section, const QString& key, double def) const
{
    double value = def;
    return nv::ParseReal(ReadStr(section, key, QString()), &value) ? value : def;
}

bool TIniEditor::WriteReal(const QString& section, const QString& key, double value) const
{
    return WriteStr(section, key, nv::RealToText(value));
}

double TIniEditor::ReadFloat(const QString& section, const QString& key, double def) const
{
    return ReadReal(section, key, def);
}

bool TIniEditor::WriteFloat(const QString& section, const QString& key, double value) const
{
    return WriteReal(section, key, value);
}

QDateTime TIniEditor::ReadDateTime(const QString& section, const QString& key, const QDateTime& def) const
{
    const QString text = ReadStr(section, key, QString()).trimmed();
    if (text.isEmpty())
        return def;
    // The fixed "yyyy-MM-dd HH:mm:ss" form is tried first, then the system locale's short format;
    // text neither accepts gives def.
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QLocale::system().toDateTime(text, QLocale::ShortFormat);
    return dt.isValid() ? dt : def;
}

bool TIniEditor::WriteDateTime(const QString& section, const QString& key, const QDateTime& value) const
{
    // Written in the first form ReadDateTime tries, so values round-trip to the second;
    // milliseconds are lost.
    return WriteStr(section, key, value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QChar TIniEditor::ReadChar(const QString& section, const QString& key, QChar def) const
{
    const QString text = ReadStr(section, key, QString());
    return text.isEmpty() ? def : text.front();
}

bool TIniEditor::WriteChar(const QString& section, const QString& key, QChar value) const
{
    return WriteStr(section, key, QString(value));
}

// The count starts at 1 for the list's final terminator and stops at the first name that would
// pass 16,384: with 10-character names each counting 11, 1,489 names fit (16,380) and the next
// would reach 16,391.
void TIniEditor::ReadSection(const QString& section, QStringList& list) const
{
    list.clear();
    if (!Usable(section))
        return;
    // The name list is limited to 16 KB, each name counted with its terminator.
    qsizetype total = 1;
    for (const QString& k : TIniFileAccess::SectionKeys(FullFileName(), section)) {
        total += k.size() + 1;
        if (total > 16384)
            break;
        list.append(k);
    }
}

// A section whose header is present but holds no keys is reported missing.
bool TIniEditor::SectionExists(const QString& section) const
{
    QStringList keys;
    ReadSection(section, keys);
    return !keys.isEmpty();
}

// True even when the stored value is empty, as only the key's presence is checked.
bool TIniEditor::ValueExists(const QString& section, const QString& key) const
{
    QString value;
    return Usable(section) && !key.isEmpty() && TIniFileAccess::Read(FullFileName(), section, key, &value);
}

bool TIniEditor::EraseEntry(const QString& section, const QString& key) const
{
    return Usable(section) && !key.isEmpty() && TIniFileAccess::DeleteKey(FullFileName(), section, key);
}

bool TIniEditor::EraseSection(const QString& section) const
{
    return Usable(section) && TIniFileAccess::DeleteSection(FullFileName(), section);
}

// ---------------------------------------------------------------------------------------------
// TnvIniFile

TnvIniFile::TnvIniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

// Uses the file name exactly, with no base folder, no ".ini" suffix and no checks for empty
// section or key.
QString TnvIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    QString value;
    if (!TIniFileAccess::Read(m_fileName, section, key, &value))
        return def;
    return value.left(nv::kIniMaxValueLength);
}

// Unlike TIniEditor::WriteStr, an empty value is stored as "key=" instead of erasing the key.
bool TnvIniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    return TIniFileAccess::Write(m_fileName, section, key, value);
}

int TnvIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int value = def;
    // Strict parsing: "12.5" returns def here, where TIniEditor::ReadInt would give 12.
    return nv::ParseIntStrict(ReadString(section, key, QString()), &value) ? value : def;
}

bool TnvIniFile::WriteInteger(const QString& section, const QString& key, int value) const
{
    return WriteString(section, key, QString::number(value));
}

bool TnvIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return nv::IniTextToBool(ReadString(section, key, nv::IniBoolToText(def)));
}

bool TnvIniFile::WriteBool(const QString& section, const QString& key, bool value) const
{
    return WriteString(section, key, nv::IniBoolToText(value));
}

double TnvIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    double value = def;
    return nv::ParseReal(ReadString(section, key, QString()), &value) ? value : def;
}

bool TnvIniFile::WriteFloat(const QString& section, const QString& key, double value) const
{
    return WriteString(section, key, nv::RealToText(value));
}

void TnvIniFile::ReadSection(const QString& section, QStringList& list) const
{
    // Unlike TIniEditor::ReadSection, the key list is not cut at 16 KB.
    list = TIniFileAccess::SectionKeys(m_fileName, section);
}

void TnvIniFile::ReadSections(QStringList& list) const
{
    list = TIniFileAccess::SectionNames(m_fileName);
}

bool TnvIniFile::SectionExists(const QString& section) const
{
    // As in TIniEditor, a section holding no keys counts as absent.
    return !TIniFileAccess::SectionKeys(m_fileName, section).isEmpty();
}

bool TnvIniFile::ValueExists(const QString& section, const QString& key) const
{
    QString value;
    return TIniFileAccess::Read(m_fileName, section, key, &value);
}

bool TnvIniFile::DeleteKey(const QString& section, const QString& key) const
{
    return TIniFileAccess::DeleteKey(m_fileName, section, key);
}

bool TnvIniFile::EraseSection(const QString& section) const
{
    return TIniFileAccess::DeleteSection(m_fileName, section);
}
