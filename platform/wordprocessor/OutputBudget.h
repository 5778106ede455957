#pragma once

#include <QByteArray>
#include <QString>

namespace platform::word {

// The bytes a merge may produce in all: every part it writes is charged, and a charge that
// would pass the limit stops the merge with a message that names the limit itself.
class OutputBudget {
public:
    explicit OutputBudget(qint64 limit) : m_limit(limit) {}

    qint64 limit() const { return m_limit; }
    qint64 used() const { return m_used; }

    // Counts `bytes` as produced; throws platform::Error when the limit would be passed.
    void charge(qint64 bytes);
    // Throws when `bytes` more could not be produced, without counting them: a check before
    // anything is built. `what` says what the estimate is (for the developer detail).
    void require(qint64 bytes, const QString& what) const;

private:
    [[noreturn]] void exceeded(qint64 wanted, const QString& what) const;

    qint64 m_limit;
    qint64 m_used = 0;
};

// The bytes of an XML text without the white space between tags, which a merged copy does not
// keep: what a copy of the part writes at least, apart from the field results it replaces.
qint64 significantXmlBytes(const QByteArray& xml);

} // namespace platform::word
