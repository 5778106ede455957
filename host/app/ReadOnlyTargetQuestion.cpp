#include "host/app/ReadOnlyTargetQuestion.h"

#include "platform/core/ReadOnlyTargetPolicy.h"
#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace host {

bool askReplaceReadOnlyTarget(const QString& path, QWidget* fallbackOwner) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = fallbackOwner;
    return platform::askYesNo(owner, QStringLiteral("Schreibgeschützte Datei"),
                              QStringLiteral("Die Datei \"%1\" ist schreibgeschützt.\n\nSoll sie trotzdem "
                                             "ersetzt werden? Die neue Datei bleibt schreibgeschützt.")
                                  .arg(QDir::toNativeSeparators(path)));
}

void installReadOnlyTargetQuestion(QWidget* fallbackOwner) {
    QPointer<QWidget> owner(fallbackOwner);
    platform::setReadOnlyTargetPolicy([owner](const QString& path) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return false;
        if (QThread::currentThread() == app->thread())
            return askReplaceReadOnlyTarget(path, owner.data());
        bool answer = false;
        QMetaObject::invokeMethod(
            app, [&] { answer = askReplaceReadOnlyTarget(path, owner.data()); },
            Qt::BlockingQueuedConnection);
        return answer;
    });
}

} // namespace host
