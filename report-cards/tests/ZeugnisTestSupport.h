#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace host {
class ClassDatabase;
}
namespace testsupport {
class EnvironmentValue;
}

namespace zeugnistest {

// The folder of the built report templates and the built add-on.
QString templateFolder();
QString templatePath(const QString& caption); // "3. Klasse 1. HJ" -> ".../Zeugnis 3. Klasse 1. HJ.docx"

// The demo class written to `path` and opened.
std::unique_ptr<host::ClassDatabase> demoClass(const QString& path);

// The rows of sheet "Tabelle1" of a workbook as texts (row 1 = headings), read back with the
// workbook reader.
QList<QStringList> sheetRows(const QString& workbook);

// A part of a .docx (empty when missing) and the names of its parts.
QByteArray docxPart(const QString& docx, const QString& part);
QStringList docxParts(const QString& docx);
// Writes a .docx from part names and contents.
void writeDocx(const QString& docx, const QMap<QString, QByteArray>& parts);
// A one-section template whose body holds `bodyXml` in front of the section properties.
void writeTemplate(const QString& docx, const QString& bodyXml);
// The text of the main document: w:t contents, paragraphs separated by '\n'.
QString documentText(const QString& docx);
// The parts the main document refers to by elements such as w:footerReference ("word/footer3.xml").
QStringList referencedParts(const QString& docx, const QString& referenceElement);
// Number of sections (w:sectPr) in the main document.
int sectionCount(const QString& docx);

// No LibreOffice to be found while the object lives: the search path without it (on Windows only
// the folders that hold soffice leave it, the add-on's DLLs are found on it), and on Windows empty
// programs folders, where its setup puts it. Everything comes back at the end.
class WithoutLibreOffice {
public:
    explicit WithoutLibreOffice(const QString& emptyFolder);
    ~WithoutLibreOffice();
    WithoutLibreOffice(const WithoutLibreOffice&) = delete;
    WithoutLibreOffice& operator=(const WithoutLibreOffice&) = delete;

private:
    std::vector<std::unique_ptr<testsupport::EnvironmentValue>> m_values;
};

} // namespace zeugnistest
