/*
 * Notes a callback call by name and then passes it to a real host callback built on the same class
 * database, so an add-on gets the host's own answers while a test reads the order of its calls.
 * Only table() can answer differently.
 */
#include "testsupport/gui/RecordingCallback.h"

#include "host/core/HostCallback.h"
#include "platform/widgets/AppStyler.h"

namespace testsupport {

RecordingCallback::RecordingCallback(host::ClassDatabase& db, QString tag)
    : m_host(new host::HostCallback(db, platform::AppStyler::office2013Gray())), m_tag(std::move(tag)) {}

void RecordingCallback::note(const QString& call) {
    calls << (m_tag.isEmpty() ? call : m_tag + ':' + call);
}

QString RecordingCallback::filename() {
    note(QStringLiteral("filename"));
    return m_host->filename();
}

QString RecordingCallback::Info(tavik::TinfoCommand command) {
    note(QStringLiteral("Info") + QString::number(int(command)));
    return m_host->Info(command);
}

platform::data::Connection* RecordingCallback::database() {
    note(QStringLiteral("database"));
    return m_host->database();
}

platform::data::DataSet* RecordingCallback::table(tavik::TDBTables which) {
    note(QStringLiteral("table"));
    // The call is already noted in either case. With wrongTable set, the pointer leads to a member
    // of this object and is valid only as long as the callback lives.
    return wrongTable ? static_cast<platform::data::DataSet*>(&m_client) : m_host->table(which);
}

platform::data::ClientDataSet* RecordingCallback::ClientTable(tavik::TDBTables which) {
    note(QStringLiteral("ClientTable"));
    return m_host->ClientTable(which);
}

QStringList* RecordingCallback::stringlisten(tavik::Tstringlisten which) {
    note(QStringLiteral("stringlisten"));
    return m_host->stringlisten(which);
}

platform::AppStyler* RecordingCallback::appstyler() {
    note(QStringLiteral("appstyler"));
    return m_host->appstyler();
}

int RecordingCallback::refs() {
    // The count is read from the result of release(), so a reference is added first to leave the
    // number unchanged.
    addRef();
    return release();
}

} // namespace testsupport
