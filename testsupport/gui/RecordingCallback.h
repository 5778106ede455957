#pragma once

#include "addon-base/tavikbpldef.h"
#include "platform/data/ClientDataSet.h"

#include <QStringList>

namespace host {
class ClassDatabase;
}

namespace testsupport {

// The host's callback on a class database, with the calls an add-on makes noted in order
// ("Info0", "stringlisten", "table", ...; with a tag "A:Info0").
class RecordingCallback final : public tavik::TInterfacedObject<tavik::Icallback> {
public:
    explicit RecordingCallback(host::ClassDatabase& db, QString tag = {});

    QString filename() override;
    QString Info(tavik::TinfoCommand command) override;
    platform::data::Connection* database() override;
    platform::data::DataSet* table(tavik::TDBTables which) override;
    platform::data::ClientDataSet* ClientTable(tavik::TDBTables which) override;
    QStringList* stringlisten(tavik::Tstringlisten which) override;
    platform::AppStyler* appstyler() override;

    // The references held on this object, the test's own included.
    int refs();

    QStringList calls;
    // Hands out a client data set where a table is asked for, to try the add-on's checked cast.
    bool wrongTable = false;

protected:
    tavik::TGUID interfaceId() const override { return tavik::IID_Icallback; }

private:
    void note(const QString& call);

    tavik::InterfaceRef<tavik::Icallback> m_host;
    QString m_tag;
    platform::data::ClientDataSet m_client;
};

} // namespace testsupport
