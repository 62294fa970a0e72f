// The main of every test program: a QApplication on the offscreen platform, a fresh directory per
// test for application data, configuration and cache, and every process-wide test seam back at the
// program's default before each test (the route table, installed once here, is no seam), and the
// sample venue's kitchen stations on a printer of the process's own.

#include "fake_printer.h"
#include "route_table.h"
#include "standin_server.h"
#include "test_seams.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PerTestState final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString root = m_dir->path();
        for (const char *sub : {"data", "config", "cache", "runtime"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        qputenv("TOVU_TEST_ROOT", root.toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
        tovu::resetTestSeams();
    }
    void OnTestEnd(const ::testing::TestInfo &) override { m_dir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The process's LAN hub binds, searches and broadcasts on loopback only, as in a trial on one
    // machine: a test that uses it never reaches the machine's network.
    if (!qEnvironmentVariableIsSet("TOVU_LAN_LOOPBACK"))
        qputenv("TOVU_LAN_LOOPBACK", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TovuPOS-test"));
    QApplication::setOrganizationName(QStringLiteral("Tovu"));
    // The program's screens open one another through the route table, as in the running program.
    tovu::installRouteTable();
    // The sample venue's kitchen tickets go to a printer of this process, never to the ports a
    // trial's printers may listen on; a test that counts them sets its own stations.
    tovu::test::FakeTcpPrinter stations;
    tovu::standin::StandinServer::setStationPrinterPort(stations.listen());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestState);
    return RUN_ALL_TESTS();
}
