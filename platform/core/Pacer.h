#pragma once

#include <QElapsedTimer>
#include <chrono>

namespace platform {

// Lets frequent work do something costly (process events, repaint or hand over progress) at
// most every interval: due() is cheap to ask after every record or block and is true only when
// the interval has passed since the start or since it was last true.
class Pacer {
public:
    explicit Pacer(std::chrono::milliseconds interval) : m_interval(interval.count()) { m_clock.start(); }

    bool due() {
        if (m_clock.elapsed() < m_interval)
            return false;
        m_clock.restart();
        return true;
    }
    // Counts the interval from now.
    void restart() { m_clock.restart(); }

private:
    qint64 m_interval;
    QElapsedTimer m_clock;
};

} // namespace platform
