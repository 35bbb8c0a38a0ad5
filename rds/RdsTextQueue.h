#pragma once

#include <QString>

// Where the posting hands RDS texts: the RDS worker. kind 0 initialises the encoder, 1 sends
// RadioText, 2 dynamic PS, 3 both; length is the cart's length as a fraction of a day.
class IRdsTextQueue
{
public:
    virtual ~IRdsTextQueue() = default;
    virtual void QueueRDSText(int kind, const QString& text, double length) = 0;
};
