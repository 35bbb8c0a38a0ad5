/*
 * Counts the message records alive in the process and wraps each record in a posted event of one
 * registered type. The copy constructor delegates to the default one, so copies are counted too,
 * and each destructor subtracts one. The event caches the record's message number, so it stays
 * readable after TakeRecord has moved the record out.
 */
#include "nvWinMessages.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<int> g_liveRecords{0};
}

TWinMessageRecord::TWinMessageRecord()
{
    g_liveRecords.fetch_add(1, std::memory_order_relaxed);
}

TWinMessageRecord::TWinMessageRecord(const TWinMessageRecord&)
    : TWinMessageRecord()
{
}

TWinMessageRecord::~TWinMessageRecord()
{
    g_liveRecords.fetch_sub(1, std::memory_order_relaxed);
}

int TWinMessageRecord::LiveCount()
{
    return g_liveRecords.load(std::memory_order_relaxed);
}

QEvent::Type TWinMessageEvent::EventType()
{
    // Registered once, on the first call; every later call returns the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TWinMessageEvent::TWinMessageEvent(std::unique_ptr<TWinMessageRecord> record)
    : QEvent(EventType())
    , m_message(record ? record->Message() : 0)
    , m_record(std::move(record))
{
}

void PostWinMessage(QObject* target, std::unique_ptr<TWinMessageRecord> record)
{
    if (!target || !record)
        return;
    QCoreApplication::postEvent(target, new TWinMessageEvent(std::move(record)));
}
