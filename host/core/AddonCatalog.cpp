#include "host/core/AddonCatalog.h"

namespace host {

const std::vector<AddonWindow>& addonWindows() {
    static const std::vector<AddonWindow> windows = {
        {QStringLiteral("tavikexcelimex"), 1, QStringLiteral("&Excel Export ...")},
        {QStringLiteral("tavikexcelimex"), 2, QStringLiteral("Excel &Import ...")},
        {QStringLiteral("Tavikwordzeugnis"), 1, QStringLiteral("&Zeugnisse erstellen ...")},
        {QStringLiteral("tavikcsvimex"), 1, QStringLiteral("Export im &Ascii / Ansi Format ...")},
        {QStringLiteral("tavikcsvimex"), 2, QStringLiteral("&Text Import ...")},
    };
    return windows;
}

} // namespace host
