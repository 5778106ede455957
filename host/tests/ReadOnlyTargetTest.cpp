// A write-protected export target: tavikhost asks, the command line refuses.
#include "host/app/ReadOnlyTargetQuestion.h"
#include "platform/core/Error.h"
#include "platform/core/ReadOnlyTargetPolicy.h"
#include "platform/core/SafeFileWriter.h"
#include "testsupport/gui/GuiTestBase.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

QString writeProtectedFile(const testsupport::TempDir& dir, const char* name) {
    const QString path = dir.file(QLatin1String(name));
    platform::writeFileSafely(path, "alt");
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    return path;
}

// Writes `content` to `path` on a worker thread while this thread keeps handling events;
// returns the error message, empty on success.
QString writeOnWorker(const QString& path, const QByteArray& content) {
    QString error;
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        try {
            platform::writeFileSafely(path, content);
        } catch (const platform::Error& e) {
            error = e.message();
        }
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return error;
}

class ReadOnlyTargetQuestion : public testsupport::GuiTestBase {
protected:
    ReadOnlyTargetQuestion() { host::installReadOnlyTargetQuestion(&owner); }
    ~ReadOnlyTargetQuestion() override { platform::setReadOnlyTargetPolicy({}); }

    // Answers the next question box with the button of `button` and records its text.
    void answerNextQuestion(QMessageBox::StandardButton button, QString* text) {
        whenModal(QStringLiteral("Meldung"), [=](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            testsupport::click(box->button(button));
        });
    }

    QWidget owner;
};

} // namespace

TEST_F(ReadOnlyTargetQuestion, JaReplacesAndKeepsTheProtectionNeinKeepsTheFile) {
    const QString path = writeProtectedFile(dir, "liste.csv");
    QString asked;
    answerNextQuestion(QMessageBox::No, &asked);
    try {
        platform::writeFileSafely(path, "neu");
        FAIL() << "replaced after Nein";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("schreibgeschützt")) << e.message().toStdString();
    }
    EXPECT_TRUE(asked.contains(QDir::toNativeSeparators(path))) << asked.toStdString();
    EXPECT_EQ(readAll(path), "alt");

    answerNextQuestion(QMessageBox::Yes, &asked);
    platform::writeFileSafely(path, "neu");
    EXPECT_EQ(readAll(path), "neu");
    EXPECT_EQ(modeOf(path), 0444u);
}

TEST_F(ReadOnlyTargetQuestion, AWriterOnAWorkerThreadIsAskedOnTheGuiThread) {
    const QString path = writeProtectedFile(dir, "mappe.xlsx");
    QString asked;
    answerNextQuestion(QMessageBox::No, &asked);
    EXPECT_TRUE(writeOnWorker(path, "neu").contains("schreibgeschützt"));
    EXPECT_EQ(readAll(path), "alt");

    answerNextQuestion(QMessageBox::Yes, &asked);
    EXPECT_EQ(writeOnWorker(path, "neu"), QString());
    EXPECT_EQ(readAll(path), "neu");
    EXPECT_TRUE(asked.contains("mappe.xlsx"));
}

TEST(ReadOnlyTargetCommandLine, CsvExportRefusesAWriteProtectedFile) {
    testsupport::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_DATA_HOME", dir.file("data"));
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    auto tavik = [&](const QStringList& args, QString* err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(TAVIK_BIN_DIR) + "/tavik", args);
        EXPECT_TRUE(p.waitForFinished(120000));
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString err;
    ASSERT_EQ(tavik({"demo", "--db", dir.file("k.sqlite"), "--out", dir.file("out")}, &err), 0)
        << err.toStdString();
    const QString path = writeProtectedFile(dir, "export.csv");
    EXPECT_EQ(tavik({"csv-export", "--db", dir.file("k.sqlite"), "--out", path}, &err), 1);
    EXPECT_TRUE(err.contains("schreibgeschützt")) << err.toStdString();
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(path))) << err.toStdString();
    EXPECT_EQ(readAll(path), "alt");
    EXPECT_EQ(modeOf(path), 0444u);
}
