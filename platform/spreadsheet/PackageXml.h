#pragma once

#include "platform/spreadsheet/FastXmlScanner.h"
#include "platform/zip/ZipPackage.h"

#include <QString>
#include <functional>
#include <memory>

class QXmlStreamReader;

namespace platform::sheet {

// Parses an XML entry of a workbook package with a streaming reader fed chunk by chunk;
// `onToken` is called after every token (the reader's current token). Malformed XML throws
// Error naming the part as damaged.
void streamXml(const zip::ZipPackage& package, const QString& name,
               const std::function<void(QXmlStreamReader& xml)>& onToken);

// Hands the package's progress reports to `target` on the thread that reads the XML, also while
// streamFastXml inflates an entry on a second thread: each report then travels with its chunk
// and is given once that chunk has been scanned, so a window hears of it on its own thread in
// the same order as without the second thread. Give `forPackage()` to the ZipPackage.
class ProgressRelay {
public:
    using Progress = zip::ZipPackage::Progress;
    explicit ProgressRelay(Progress target) : m_target(std::move(target)) {}
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    Progress forPackage() {
        return [this](qint64 done, qint64 total) {
            if (m_divert)
                m_divert(done, total);
            else if (m_target)
                m_target(done, total);
        };
    }

private:
    friend class InflateAhead;
    Progress m_target;
    Progress m_divert; // set while an entry is inflated on the second thread
};

// Feeds an XML entry to the fast scanner; malformed XML throws Error. A large entry is inflated
// on a second thread while this one scans the chunks inflated before (inflating costs about a
// sixth of reading a sheet); the package must be used by nothing else until this returns.
void streamFastXml(const zip::ZipPackage& package, const QString& name, FastXmlScanner::Handler& handler,
                   ProgressRelay& progress);

} // namespace platform::sheet
