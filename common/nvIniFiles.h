#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Windows-style INI files: "[Section]" lines and "Key=Value" lines, Windows-1252, CR LF.
//
// Section and key names match without regard to case. Every read and every write goes to the
// file (there is no cache), so a value another program wrote is seen at the next read. A write
// reads the file, changes the one line and replaces the file through a temporary file, so a
// crash never leaves half a file; the new file is readable by its owner only because settings
// hold passwords. Comments (";" or "#" lines) and keys this program does not know stay as they
// are. Values are trimmed of blanks when read, and one pair of enclosing quotes is removed;
// the writer quotes a value when that is needed to read it back unchanged. A line break cannot
// live in a value, so the writer turns CR and LF into blanks.
//
// Files are read and written from any thread; writes within this process are serialised.

namespace nv {

// The boolean text rule shared by both classes: "TRUE" or "YES" in any case, or exactly "1".
bool IniTextToBool(const QString& text);
QString IniBoolToText(bool value);

// The longest value a read returns, in characters.
inline constexpr int kIniMaxValueLength = 2047;

// Low-level access to one INI file, used by both classes below.
class TIniFileAccess
{
public:
    // value is set to the stored text (trimmed, unquoted, not cut) and true returned when the
    // key exists in the section.
    static bool Read(const QString& path, const QString& section, const QString& key, QString* value);
    // Writes key=value, creating the section or the file when needed.
    static bool Write(const QString& path, const QString& section, const QString& key, const QString& value);
    static bool DeleteKey(const QString& path, const QString& section, const QString& key);
    static bool DeleteSection(const QString& path, const QString& section);
    static QStringList SectionKeys(const QString& path, const QString& section);
    static QStringList SectionNames(const QString& path);
    // False, with the reason, when the file exists but can hold no settings: a folder, a file
    // that cannot be read, an empty one, or one that is not INI text. Every read of such a
    // file gives the defaults, which the user should hear about. A missing file is usable:
    // it is simply not written yet.
    static bool Usable(const QString& path, QString* reason);
};

} // namespace nv

enum class TFileLocation
{
    ApplicationPath,
    WindowsPath,
    PathInFileName
};

// Names one INI file by a location and a file name and reads or writes single typed values.
class TIniEditor
{
public:
    explicit TIniEditor(const QString& fileName = {}, TFileLocation location = TFileLocation::ApplicationPath);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    TFileLocation FileLocation() const { return m_location; }
    // Assigning the location computes the base folder a relative file name lives in.
    void SetFileLocation(TFileLocation location);
    static QString Version() { return QStringLiteral("2.03 - 06/01/2012"); }

    // The file this editor reads and writes.
    QString FullFileName() const;

    QString ReadStr(const QString& section, const QString& key, const QString& def) const;
    // An empty value deletes the key, an empty key the whole section.
    bool WriteStr(const QString& section, const QString& key, const QString& value) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool WriteBool(const QString& section, const QString& key, bool value) const;
    int ReadInt(const QString& section, const QString& key, int def) const;
    bool WriteInt(const QString& section, const QString& key, int value) const;
    double ReadReal(const QString& section, const QString& key, double def) const;
    bool WriteReal(const QString& section, const QString& key, double value) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool WriteFloat(const QString& section, const QString& key, double value) const;
    QDateTime ReadDateTime(const QString& section, const QString& key, const QDateTime& def) const;
    bool WriteDateTime(const QString& section, const QString& key, const QDateTime& value) const;
    QChar ReadChar(const QString& section, const QString& key, QChar def) const;
    bool WriteChar(const QString& section, const QString& key, QChar value) const;
    void ReadSection(const QString& section, QStringList& list) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    bool EraseEntry(const QString& section, const QString& key) const;
    bool EraseSection(const QString& section) const;

private:
    bool Usable(const QString& section) const;

    QString m_fileName;
    TFileLocation m_location = TFileLocation::ApplicationPath;
    QString m_baseFolder;
};

// The INI file class used for window placement and dialogs: one file named at construction,
// with the boolean text rule.
class TnvIniFile
{
public:
    explicit TnvIniFile(const QString& fileName);

    QString FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Unlike TIniEditor::WriteStr an empty value is stored as "Key=".
    bool WriteString(const QString& section, const QString& key, const QString& value) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool WriteInteger(const QString& section, const QString& key, int value) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool WriteBool(const QString& section, const QString& key, bool value) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool WriteFloat(const QString& section, const QString& key, double value) const;
    void ReadSection(const QString& section, QStringList& list) const;
    void ReadSections(QStringList& list) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    bool DeleteKey(const QString& section, const QString& key) const;
    bool EraseSection(const QString& section) const;

private:
    QString m_fileName;
};
