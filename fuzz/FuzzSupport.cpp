/*
 * Sets up the process-wide state that the fuzz targets share and reads values off an input. Init
 * makes the application object and the temporary home once, then makes that home the program
 * folder. Home, PathOf and WriteFile need Init to have run first, since g_home is null before
 * then. TInput walks the input with a cursor that never passes its size, so reading past the end
 * gives empty values or zero.
 */
#include "FuzzSupport.h"

#include "nvHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

namespace {

// QCoreApplication needs argc and argv to stay valid for its whole life, so they live in static
// storage.
int g_argc = 1;
char g_arg0[] = "zentor-fuzz";
char* g_argv[] = {g_arg0, nullptr};

// Never destroyed: libFuzzer ends the process with exit(), when Qt's own statics may be gone
// already.
QCoreApplication* g_app = nullptr;
std::unique_ptr<QTemporaryDir> g_home;

} // namespace

void Init()
{
    // Later calls return here, so the application object and the home folder are each made once
    // per process.
    if (g_app)
        return;
    // The logs' file names and the database stay inside the temporary home, which goes when
    // the run ends.
    g_app = new QCoreApplication(g_argc, g_argv);
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zentor-fuzz-XXXXXX"));
    if (!g_home->isValid())
        Fail("temporary home folder", g_home->errorString());
    nv::SetProgramFolder(g_home->path());
}

QString Home()
{
    return g_home->path();
}

QString PathOf(const QString& name)
{
    return nv::JoinPath(QDir::toNativeSeparators(Home()), name);
}

QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = PathOf(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        Fail("writing the input file", path);
    return path;
}

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

QByteArray TInput::Take(size_t n)
{
    // The count is clamped to what is left: with 5 bytes left, Take(8) gives 5 bytes and leaves
    // the input empty.
    n = std::min(n, m_size - m_at);
    QByteArray bytes(reinterpret_cast<const char*>(m_data + m_at), static_cast<qsizetype>(n));
    m_at += n;
    return bytes;
}

QByteArray TInput::Field()
{
    QByteArray bytes;
    while (m_at < m_size && m_data[m_at] != 0)
        bytes += static_cast<char>(m_data[m_at++]);
    // The zero byte is skipped but the cursor never passes the end, so "ab\0cd" gives "ab" and
    // then "cd".
    if (m_at < m_size)
        ++m_at;
    return bytes;
}

} // namespace fuzz
