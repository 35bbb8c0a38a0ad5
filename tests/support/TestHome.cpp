/*
 * Makes a fresh temporary directory the program folder for each test and puts the earlier folder
 * back afterwards. The file helpers resolve bare names against that directory through
 * nv::JoinPath.
 */
#include "TestHome.h"

#include "nvHome.h"

#include <QDir>
#include <QFile>

void TTempHomeTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_previousFolder = nv::ProgramFolder();
    nv::SetProgramFolder(m_dir.path());
}

void TTempHomeTest::TearDown()
{
    nv::SetProgramFolder(m_previousFolder);
}

QString TTempHomeTest::Home() const
{
    return QDir::toNativeSeparators(m_dir.path());
}

QString TTempHomeTest::PathOf(const QString& name) const
{
    return nv::JoinPath(Home(), name);
}

void TTempHomeTest::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(PathOf(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray TTempHomeTest::ReadFile(const QString& name) const
{
    QFile f(PathOf(name));
    // If the file cannot be opened, the result is empty bytes and the test does not fail here.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
