#include "host/app/ClassTab.h"

#include "host/core/ClassDatabase.h"
#include "host/editor/ClassEditor.h"
#include "host/editor/EditHistory.h"
#include "platform/core/Error.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

struct InfoField {
    const char* label;
    const char* name;
    QString ClassInfo::*member;
    // What the field is used for, for the two whose names do not say it; shown under the field.
    const char* use = nullptr;
};

const InfoField kFields[] = {
    {"&Kennung:", "Kennung", &ClassInfo::kennung,
     "Erkennungszeichen der Klasse für das Programm, etwa „3b 2026/27“; wird nicht gedruckt."},
    {"Klasse (Klassen&stufe):", "Klassenstufe", &ClassInfo::klassenstufe,
     "So steht die Klasse im Zeugnis, etwa „3b“; ihre Zahl wählt die Zeugnisvorlage."},
    {"&Ort:", "Ort", &ClassInfo::ort},
    {"Sch&ule:", "Schule", &ClassInfo::schule},
    {"Klassen&lehrer:", "Klassenlehrer", &ClassInfo::klassenlehrer},
    {"Schulleitun&g:", "Schulleitung", &ClassInfo::schulleitung},
};

} // namespace

ClassTab::ClassTab(ClassEditor& editor, EditHistory& history, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_history(history), m_subjects(new QListWidget(this)),
      m_add(new QPushButton(QStringLiteral("Fach &hinzufügen …"), this)),
      m_rename(new QPushButton(QStringLiteral("&Umbenennen …"), this)),
      m_remove(new QPushButton(QStringLiteral("&Entfernen …"), this)) {
    auto* classData = new QGroupBox(QStringLiteral("Klassendaten"), this);
    auto* form = new QFormLayout(classData);
    for (const InfoField& f : kFields) {
        auto* edit = new QLineEdit(classData);
        edit->setObjectName(QString::fromLatin1(f.name));
        auto* label = new QLabel(QString::fromUtf8(f.label), classData);
        label->setBuddy(edit);
        form->addRow(label, edit);
        if (f.use) {
            const QString use = QString::fromUtf8(f.use);
            edit->setToolTip(use);
            edit->setWhatsThis(use);
            auto* note = new QLabel(use, classData);
            note->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Hinweis"));
            note->setWordWrap(true);
            note->setForegroundRole(QPalette::PlaceholderText);
            form->addRow(QString(), note);
        }
        const int index = int(m_fields.size());
        connect(edit, &QLineEdit::editingFinished, this, [this, index] { storeInfo(index); });
        m_fields << edit;
    }

    auto* subjects = new QGroupBox(QStringLiteral("Fächer der Notentabelle"), this);
    m_subjects->setObjectName(QStringLiteral("Faecherliste"));
    m_subjects->setAccessibleName(subjects->title());
    m_add->setObjectName(QStringLiteral("FachHinzufuegen"));
    m_rename->setObjectName(QStringLiteral("FachUmbenennen"));
    m_remove->setObjectName(QStringLiteral("FachEntfernen"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_rename);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto* subjectLayout = new QHBoxLayout(subjects);
    subjectLayout->addWidget(m_subjects, 1);
    subjectLayout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, [this] { addSubject(); });
    connect(m_rename, &QPushButton::clicked, this, [this] {
        if (!currentSubject().isEmpty())
            renameSubject(currentSubject());
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (!currentSubject().isEmpty())
            removeSubject(currentSubject());
    });
    connect(m_subjects, &QListWidget::currentRowChanged, this, [this](int row) {
        m_rename->setEnabled(!m_readOnly && row >= 0);
        m_remove->setEnabled(!m_readOnly && row >= 0);
    });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(classData, 3);
    layout->addWidget(subjects, 2);
    reload();
}

QLineEdit* ClassTab::firstField() const {
    return m_fields.first();
}

void ClassTab::reload() {
    const ClassInfo info = m_editor.database().info();
    m_shown = info;
    for (int i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setText(info.*(kFields[i].member));
        m_fields[i]->setModified(false);
    }
    const QString current = currentSubject();
    m_subjects->clear();
    m_subjects->addItems(m_editor.subjects());
    const auto found = m_subjects->findItems(current, Qt::MatchExactly);
    m_subjects->setCurrentRow(found.isEmpty() ? -1 : m_subjects->row(found.first()));
    m_rename->setEnabled(!m_readOnly && m_subjects->currentRow() >= 0);
    m_remove->setEnabled(!m_readOnly && m_subjects->currentRow() >= 0);
}

void ClassTab::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    for (QLineEdit* edit : m_fields)
        edit->setReadOnly(readOnly);
    m_add->setEnabled(!readOnly);
    reload();
}

QString ClassTab::currentSubject() const {
    const QListWidgetItem* item = m_subjects->currentItem();
    return item ? item->text() : QString();
}

void ClassTab::storeInfo(int field) {
    if (m_readOnly)
        return;
    // The field left is compared with what this tab showed, not with what is stored now: a value
    // another teacher changed meanwhile is refused, not overwritten, and the other fields are
    // not touched.
    const InfoField& f = kFields[field];
    const QString text = m_fields[field]->text().trimmed();
    if (m_shown.*(f.member) == text)
        return;
    const ClassInfo old = m_shown;
    ClassInfo info = m_shown;
    info.*(f.member) = text;
    try {
        m_editor.setClassInfo(info, old);
    } catch (const platform::Error& e) {
        Q_EMIT message(e.message());
        return;
    }
    m_shown = info;
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("Klassendaten ändern"), [&editor, old, info] { editor.setClassInfo(old, info); },
        [&editor, old, info] { editor.setClassInfo(info, old); });
    Q_EMIT message(QStringLiteral("Klassendaten gespeichert."));
}

bool ClassTab::addSubject(QString name) {
    if (name.isEmpty()) {
        bool ok = false;
        name = QInputDialog::getText(this, QStringLiteral("Fach hinzufügen"),
                                     QStringLiteral("Name des Fachs:"), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return false;
    }
    name = name.trimmed();
    try {
        m_editor.addSubject(name);
    } catch (const platform::Error& e) {
        Q_EMIT message(e.message());
        QMessageBox::warning(this, QStringLiteral("Fach hinzufügen"), e.message());
        return false;
    }
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("Fach %1 hinzufügen").arg(name), [&editor, name] { editor.removeSubject(name); },
        [&editor, name] { editor.addSubject(name); });
    reload();
    Q_EMIT subjectsChanged();
    return true;
}

bool ClassTab::renameSubject(const QString& from, QString to) {
    if (to.isEmpty()) {
        bool ok = false;
        to = QInputDialog::getText(this, QStringLiteral("Fach umbenennen"),
                                   QStringLiteral("Neuer Name des Fachs:"), QLineEdit::Normal, from, &ok);
        if (!ok || to.trimmed() == from)
            return false;
    }
    to = to.trimmed();
    try {
        m_editor.renameSubject(from, to);
    } catch (const platform::Error& e) {
        Q_EMIT message(e.message());
        QMessageBox::warning(this, QStringLiteral("Fach umbenennen"), e.message());
        return false;
    }
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("Fach %1 umbenennen").arg(from),
        [&editor, from, to] { editor.renameSubject(to, from); },
        [&editor, from, to] { editor.renameSubject(from, to); });
    reload();
    Q_EMIT subjectsChanged();
    return true;
}

bool ClassTab::removeSubject(const QString& name, bool askFirst) {
    if (askFirst) {
        const int marks = m_editor.markCount(name);
        const QString what = marks == 0 ? QStringLiteral("Es sind noch keine Noten eingetragen.")
                             : marks == 1
                                 ? QStringLiteral("Damit wird 1 eingetragene Note gelöscht.")
                                 : QStringLiteral("Damit werden %1 eingetragene Noten gelöscht.").arg(marks);
        if (QMessageBox::question(this, QStringLiteral("Fach entfernen"),
                                  QStringLiteral("Das Fach „%1“ entfernen? %2").arg(name, what)) !=
            QMessageBox::Yes)
            return false;
    }
    SubjectSnapshot snapshot;
    try {
        snapshot = m_editor.removeSubject(name);
    } catch (const platform::Error& e) {
        Q_EMIT message(e.message());
        QMessageBox::warning(this, QStringLiteral("Fach entfernen"), e.message());
        return false;
    }
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("Fach %1 entfernen").arg(name),
        [&editor, snapshot] { editor.restoreSubject(snapshot); },
        [&editor, name] { editor.removeSubject(name); });
    reload();
    Q_EMIT subjectsChanged();
    return true;
}

} // namespace host
