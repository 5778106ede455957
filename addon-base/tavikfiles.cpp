#include "addon-base/tavikfiles.h"

#include "addon-base/delfunc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <algorithm>

namespace tavik {

namespace {

struct DefPathOverride {
    QMutex mutex;
    QString folder;
};

DefPathOverride& defPathOverride() {
    static DefPathOverride value;
    return value;
}

bool endsWithSeparator(const QString& path) {
    return !path.isEmpty() && (path.back() == u'/' || path.back() == u'\\');
}

// One separator between the parts, also when `base` is a root such as "/".
QString join(const QString& base, const QString& name) {
    return endsWithSeparator(base) ? base + name : base + QDir::separator() + name;
}

QString applicationFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

} // namespace

QString getdocpath() {
    return join(GetSpecialFolder(CSIDL_PERSONAL), QStringLiteral("Tavikorellan"));
}

QString getappdatapath() {
    return join(join(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("ZADozu")),
                QStringLiteral("Tavikorellan"));
}

QString getconfigpath() {
    return join(getappdatapath(), QStringLiteral("Config"));
}

QString getzeugnispath() {
    return join(getappdatapath(), QStringLiteral("Zeugnisse"));
}

QString getapppath() {
    const QString folder = applicationFolder();
    return endsWithSeparator(folder) ? folder : folder + QDir::separator();
}

QString getdefpath() {
    {
        DefPathOverride& override = defPathOverride();
        QMutexLocker lock(&override.mutex);
        if (!override.folder.isEmpty())
            return override.folder;
    }
    return definitionFolderFor(applicationFolder());
}

QString definitionFolderFor(const QString& programFolder) {
    const QString beside = join(programFolder, QStringLiteral("Definitions"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString shared = QDir::toNativeSeparators(QDir::cleanPath(
        QDir::fromNativeSeparators(programFolder) + QStringLiteral("/../share/tavik/definitions")));
    return QFileInfo(shared).isDir() ? shared : beside;
}

void setdefpathoverride(const QString& folder) {
    QString native = QDir::toNativeSeparators(folder);
    while (native.size() > 1 && endsWithSeparator(native))
        native.chop(1);
    DefPathOverride& override = defPathOverride();
    QMutexLocker lock(&override.mutex);
    override.folder = native;
}

void setdocumentsfolderoverride(const QString& folder) {
    setspecialfolderoverride(CSIDL_PERSONAL, folder);
}

void setappdatafolderoverride(const QString& folder) {
    setspecialfolderoverride(CSIDL_APPDATA, folder);
}

QString xlsxfilename(const QString& name) {
    const QString path = name.trimmed();
#ifdef Q_OS_WIN
    const qsizetype fileStart = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
#else
    const qsizetype fileStart = path.lastIndexOf(u'/') + 1;
#endif
    if (fileStart >= path.size())
        return {};
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < fileStart)
        return path + QStringLiteral(".xlsx");
    const QString extension = path.mid(dot + 1).toLower();
    if (extension == u"xlsx")
        return path;
    static const QStringList otherSpreadsheets{
        QStringLiteral("xls"),  QStringLiteral("xlsm"), QStringLiteral("xlsb"), QStringLiteral("xlt"),
        QStringLiteral("xltx"), QStringLiteral("xltm"), QStringLiteral("ods"),  QStringLiteral("ots"),
        QStringLiteral("fods"), QStringLiteral("csv"),  QStringLiteral("tsv")};
    if (extension.isEmpty() || otherSpreadsheets.contains(extension))
        return path.left(dot + 1) + QStringLiteral("xlsx");
    return path + QStringLiteral(".xlsx");
}

QString xlsxtarget(const QString& fieldText, const QString& folder) {
    QString name = xlsxfilename(fieldText);
    if (!name.isEmpty() && QDir::isRelativePath(name) && !folder.isEmpty())
        name = QDir(folder).filePath(name);
    return QDir::toNativeSeparators(name);
}

} // namespace tavik
