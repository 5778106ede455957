#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

namespace platform {

// The folder of Qt's own translations on this system (qtbase_de.qm and its siblings).
QString qtTranslationsFolder();

// Loads Qt's own texts (file dialogs and their overwrite question, message box and dialog
// buttons, the context menu of line edits) for the language of `locale`, or German where Qt
// ships no translation for that language (the "C" locale of a bare machine included), and
// installs them in the application, which owns the translator. Returns the translator, or
// nullptr after a warning when `folder` holds neither file: Qt's texts then stay English.
QTranslator* installQtTranslations(const QLocale& locale = QLocale::system(),
                                   const QString& folder = qtTranslationsFolder());

} // namespace platform
