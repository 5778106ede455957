#pragma once

#include <QElapsedTimer>
#include <functional>

namespace tavikexcelimex {

// Keeps a window alive during long work without paying an event round per cell: step() is
// cheap and calls `pump` (process events, repaint the progress) only when `intervalMs` have
// passed since the last call.
class WorkPacer {
public:
    explicit WorkPacer(std::function<void()> pump, int intervalMs = 40);

    void step();
    // Calls pump now, whatever the time.
    void flush();
    int pumpCount() const { return m_pumps; }

private:
    std::function<void()> m_pump;
    int m_intervalMs;
    int m_pumps = 0;
    QElapsedTimer m_clock;
};

} // namespace tavikexcelimex
