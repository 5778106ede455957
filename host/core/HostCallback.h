#pragma once

#include "addon-base/tavikbpldef.h"
#include "platform/widgets/AppStyler.h"

namespace host {

class ClassDatabase;

// The host's side of the contract: hands the open class to the add-ons. Every call reads the
// class as it is at that moment; the objects handed out stay the host's.
class HostCallback final : public tavik::TInterfacedObject<tavik::Icallback> {
public:
    HostCallback(ClassDatabase& db, const platform::AppStyler& style) : m_db(db), m_style(style) {}

    QString filename() override;
    QString Info(tavik::TinfoCommand command) override;
    platform::data::Connection* database() override;
    platform::data::DataSet* table(tavik::TDBTables which) override;
    platform::data::ClientDataSet* ClientTable(tavik::TDBTables which) override;
    QStringList* stringlisten(tavik::Tstringlisten which) override;
    platform::AppStyler* appstyler() override;

protected:
    tavik::TGUID interfaceId() const override { return tavik::IID_Icallback; }

private:
    ClassDatabase& m_db;
    platform::AppStyler m_style;
};

} // namespace host
