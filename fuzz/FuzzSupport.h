#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: one application object, one temporary home folder made the
// program folder, files written into it, and a check that stops the run with a message.
namespace fuzz {

// Creates the QCoreApplication and the home folder on the first call.
void Init();
QString Home();
QString PathOf(const QString& name);
// Writes the bytes to the file in the home folder (replacing it) and returns its path.
QString WriteFile(const QString& name, const QByteArray& bytes);
QByteArray Bytes(const uint8_t* data, size_t size);

// Prints what broke and aborts, which libFuzzer reports as a crash with the input kept.
[[noreturn]] void Fail(const char* what, const QString& detail = QString());

// Takes values from the front of the input, the rest staying for the parser.
class TInput
{
public:
    TInput(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Up to n bytes.
    QByteArray Take(size_t n);
    // A field ended by byte 0 (or the end of the input).
    QByteArray Field();
    QByteArray Rest() { return Take(m_size - m_at); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace fuzz

#define FUZZ_CHECK(cond, detail)                                                                             \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            fuzz::Fail(#cond, detail);                                                                       \
    } while (false)
