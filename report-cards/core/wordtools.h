#pragma once

#include "platform/wordprocessor/Automation.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace tavikzeugnis {

// The thin wrapper through which the report add-on drives the word processor
// "Word.Application" by member names at run time. It holds one application reference and the
// query the mail merge reads the report workbook with. Every call except the constructor,
// disconnect, iswordassigned and setsortierung does nothing once the reference is gone.
class Tword : public QObject {
    Q_OBJECT

public:
    // Creates a new "Word.Application" object.
    explicit Tword(QObject* aowner = nullptr);
    // Drives `application` instead (an object with the word processor's member names).
    Tword(QObject* aowner, platform::word::DispatchPtr application);
    ~Tword() override;

    bool iswordassigned() const;
    // Lets go of the application; the word processor itself keeps running.
    void disconnect();

    void setvisible(bool value);
    bool getvisible() const;

    // The document the word processor opened for `afilename`, or the omitted-argument marker
    // when no application is attached.
    QVariant open(const QVariant& afilename);
    // Closes a document returned by open() without saving it.
    void close(const QVariant& adoc);

    // The merge query: "SELECT * FROM `Tabelle1$`", with " ORDER BY " and `order` when
    // `order` is not empty (mergeQuery).
    void setsortierung(const QString& order);
    static QString mergeQuery(const QString& order);
    const QString& sqlstr() const { return m_sqlstr; }

    // Attaches the workbook `aquelle` to the active document's mail merge.
    void verbindemitdatenquelle(const QVariant& aquelle);
    // Runs the active document's mail merge.
    void zusammenfuehren(const QVariant& pause);

    // The path ("FullName") of the active document; after a merge that is the merged document.
    // Empty when no application is attached.
    QString activeDocumentFullName() const;

private:
    platform::word::DispatchPtr application() const;
    static platform::word::DispatchPtr object(const QVariant& value, const QString& member);

    QVariant m_Fword;
    QString m_sqlstr;
};

} // namespace tavikzeugnis
