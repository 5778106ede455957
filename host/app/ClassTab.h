#pragma once

#include "host/core/ClassDatabase.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace host {

class ClassEditor;
class EditHistory;

// The "Klasse" tab: the class data as a form (each field stored when it is left) and the
// subjects of the report table (add, rename, remove).
class ClassTab : public QWidget {
    Q_OBJECT

public:
    ClassTab(ClassEditor& editor, EditHistory& history, QWidget* parent = nullptr);

    void reload();
    void setReadOnly(bool readOnly);
    QLineEdit* firstField() const;

    // The subject actions; `name` empty asks the user. They return false when nothing changed.
    bool addSubject(QString name = {});
    bool renameSubject(const QString& from, QString to = {});
    bool removeSubject(const QString& name, bool askFirst = true);

Q_SIGNALS:
    void message(const QString& text);
    // Subjects changed: the marks tab reads its columns again.
    void subjectsChanged();

private:
    void storeInfo(int field);
    QString currentSubject() const;

    ClassEditor& m_editor;
    EditHistory& m_history;
    QList<QLineEdit*> m_fields;
    QListWidget* m_subjects;
    QPushButton* m_add;
    QPushButton* m_rename;
    QPushButton* m_remove;
    bool m_readOnly = false;
    ClassInfo m_shown; // the class data as the fields showed it after the last reload or store
};

} // namespace host
