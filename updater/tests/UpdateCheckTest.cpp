#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "updater/tests/UpdateServerFixture.h"

#include <gtest/gtest.h>

namespace {

struct CliResult {
    int code = -1;
    QString out;
};

CliResult runUpdateCheck(const QStringList& args) {
    for (const auto& command : tavik::cli::commands()) {
        if (command.name != "update-check")
            continue;
        QString out, err;
        QTextStream o(&out), e(&err);
        tavik::cli::Context ctx{o, e, {}};
        CliResult r;
        r.code = command.run(args, ctx);
        o.flush();
        r.out = out;
        return r;
    }
    ADD_FAILURE() << "update-check is not registered";
    return {};
}

TEST(UpdateCheckCommandTest, PrintsTheChoiceOrTheStopReason) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo("[1.0.0.0]\n1.1.0.0=setup.sh\n1.0.5.0=alt.sh\n[0.9.0.0]\n[1.1.0.0]\n1.2.0.0=sub/neu.sh\n");
    const QString config = f.programPath() + ".upd";

    const CliResult fromRegistry = runUpdateCheck({"--config", config});
    EXPECT_EQ(fromRegistry.code, 0) << fromRegistry.out.toStdString();
    EXPECT_TRUE(fromRegistry.out.contains("Version auf Server: 1.1.0.0"));
    EXPECT_TRUE(fromRegistry.out.contains("Paket: setup.sh"));

    const CliResult other = runUpdateCheck({"--config", config, "--installed", "1.1.0.0"});
    EXPECT_EQ(other.code, 0);
    EXPECT_TRUE(other.out.contains("Paket: sub/neu.sh"));
    EXPECT_TRUE(other.out.contains(f.server.url("/tavik/sub/neu.sh")));

    struct Case {
        const char* installed;
        int reason;
    };
    for (const Case c : {Case{"0.9.0.0", 5}, Case{"3.0.0.0", 4}}) {
        const CliResult r = runUpdateCheck({"--config", config, "--installed", c.installed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.contains(updater::stopReasonText(c.reason))) << r.out.toStdString();
    }

    f.writeConfig({"Updateinfo=fehlt.ini"});
    const CliResult missing = runUpdateCheck({"--config", config});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.contains(updater::stopReasonText(1)));
    EXPECT_TRUE(missing.out.contains("404"));

    EXPECT_THROW(runUpdateCheck({"--config", f.dir.file("nirgends.upd")}), platform::Error);
    EXPECT_THROW(runUpdateCheck({}), platform::Error);
}

} // namespace
