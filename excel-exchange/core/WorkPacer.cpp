/*
 * Restarts the clock before it calls the pump, so the time the pump itself takes counts towards
 * the next interval.
 */
#include "excel-exchange/core/WorkPacer.h"

namespace tavikexcelimex {

WorkPacer::WorkPacer(std::function<void()> pump, int intervalMs)
    : m_pump(std::move(pump)), m_intervalMs(intervalMs) {
    m_clock.start();
}

void WorkPacer::step() {
    if (m_clock.elapsed() >= m_intervalMs)
        flush();
}

void WorkPacer::flush() {
    m_clock.restart();
    ++m_pumps;
    if (m_pump)
        m_pump();
}

} // namespace tavikexcelimex
