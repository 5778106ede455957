// The check before printing read from a stored class, a class file and a class on the school
// server alike: "Versetzt" NULL is told apart from "Versetzt" false, and a gender stored in
// lower case is named.
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/ReportCheck.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tavikzeugnis;

namespace {

class ZeugnisCheckBackend : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (QLatin1String(GetParam()) == QLatin1String("postgresql")) {
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("pruefung"));
            target = schema->uri();
        } else {
            target = dir.file(QStringLiteral("k.sqlite"));
        }
        host::createDemoClass(target);
        db = host::ClassDatabase::open(target, false);
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    QString target;
    std::unique_ptr<host::ClassDatabase> db;
};

TEST_P(ZeugnisCheckBackend, UndecidedPromotionsAndUnknownGendersAreNamed) {
    db->connection().execute(
        QStringLiteral("UPDATE \"Zeugnis\" SET \"Versetzt\" = NULL WHERE \"NAME\" = 'Meier'"));
    db->connection().execute(QStringLiteral(
        "UPDATE \"Namen\" SET \"Geschlecht\" = 'x' WHERE \"Name\" = 'Bauer' AND \"Vorname\" = 'Marie'"));
    db = host::ClassDatabase::open(target, false);
    const ClassMarks marks = ClassMarks::read(db->pupils(), db->reportData(), db->subjects());
    const ReportValues values =
        defaultReportValues(QStringLiteral("Grundschule"), QStringLiteral("3a"), QStringLiteral("Dresden"),
                            QString(), QString(), QDate(2027, 1, 29));
    const ReportCheck check = checkReports(readCheckedPupils(db->pupils()), &marks, db->subjects(), values);
    QStringList undecided;
    QStringList endangered;
    QStringList genders;
    for (const PupilFindings& f : check.pupils) {
        if (f.promotionUndecided)
            undecided << f.pupil;
        if (f.promotionEndangered)
            endangered << f.pupil;
        if (f.unknownGender)
            genders << f.pupil + u' ' + *f.unknownGender;
    }
    undecided.sort();
    EXPECT_EQ(undecided, (QStringList{"Jan Meier", "Jana Meier"}));
    EXPECT_FALSE(endangered.isEmpty()) << "the demo has pupils not promoted";
    EXPECT_FALSE(endangered.contains(QStringLiteral("Jan Meier")));
    EXPECT_EQ(genders, QStringList{"Marie Bauer x"});
    EXPECT_EQ(check.reportCount, 25);
    // Zoë Lange (no row), the two never decided and the ones not promoted.
    EXPECT_EQ(check.endangeredReports, 3 + int(endangered.size()));
}

INSTANTIATE_TEST_SUITE_P(Backends, ZeugnisCheckBackend, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& backend) { return std::string(backend.param); });

} // namespace
