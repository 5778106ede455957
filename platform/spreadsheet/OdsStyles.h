#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class QXmlStreamReader;

namespace platform::sheet {

// What an OpenDocument cell style's data style does to a value.
struct OdsNumberFormat {
    int padWidth = 0;      // a whole-number style with number:min-integer-digits ("00000")
    bool duration = false; // a time style that does not wrap at 24 hours ("[HH]:MM:SS")
    bool seconds = false;  // the time style shows seconds
};

// The styles of an .ods that the reader needs: data styles of cell styles and the table styles
// that hide a table. Fed with the tokens of styles.xml and of content.xml's automatic styles.
class OdsStyles {
public:
    void onToken(const QXmlStreamReader& xml);

    // The format of a cell style; nullptr for a style without a special data style.
    const OdsNumberFormat* cellFormat(const QString& cellStyle) const;
    bool hidesTable(const QString& tableStyle) const { return m_hiddenTables.contains(tableStyle); }

private:
    QHash<QString, OdsNumberFormat> m_dataStyles; // data style name -> format
    QHash<QString, QString> m_cellStyles;         // cell style name -> data style name
    QSet<QString> m_hiddenTables;                 // table styles with table:display="false"
    QString m_dataStyle;                          // the data style being read
    OdsNumberFormat m_format;
    bool m_plainNumber = false; // the number style so far holds one number:number and nothing else
    QString m_style;            // the table style being read
};

} // namespace platform::sheet
