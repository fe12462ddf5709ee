#pragma once

#include <QtGlobal>

// Milliseconds of a steady clock (the "tick count") for rate limits such as repaint intervals.
quint64 TickCount();

// Replaces the clock (null: the steady clock again). Tests drive rate limits with it.
using TTickSource = quint64 (*)();
void SetTickSource(TTickSource Source);
