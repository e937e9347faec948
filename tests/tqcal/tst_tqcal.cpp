#include "simulateddevice.h"

#include <QProcess>
#include <QSerialPort>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(SimulatedDevice::Model)

namespace {

using Model = SimulatedDevice::Model;
using Wire = QList<QByteArray>;

const char *const kSerial = "SIM-TEST-0001";

enum Fault { NoFault, RefuseActions, SilentOffset, VanishAfterTwo, PortHeld };

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

// The built tqcal program against a simulated device on a pseudo-terminal: what it prints, its exit
// code, what reached the device and what it left in the calibration record.
class TestTqcal : public QObject
{
    Q_OBJECT

private:
    // `started` runs once the process is, for a test that acts on it while it runs.
    Run runTqcal(QStringList arguments, const std::function<void(QProcess &)> &started = {})
    {
        arguments.replaceInStrings(QStringLiteral("PORT"), m_device->portName());
        arguments.replaceInStrings(QStringLiteral("CERT"), m_data->filePath(QStringLiteral("c.pdf")));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TQ_CALIBRATOR_PORTS"), m_device->portName() + QLatin1Char('=') + kSerial);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data->path());
        env.insert(QStringLiteral("TQ_RECORDS_URL"), m_recordsUrl);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TQCAL_PROGRAM), arguments);
        if (started)
            started(process);
        // The device answers from this event loop, so the wait must keep it running.
        Run run;
        run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000);
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The outcome of the last event tqcal recorded, or an empty text.
    QString lastRecordedOutcome()
    {
        QString outcome;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(m_data->filePath(QStringLiteral("TQ_Gas_Calibrator/calibration-records.sqlite")));
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("SELECT ifnull(outcome, 'read') FROM events WHERE tool = "
                                                       "'tqcal' AND serial = 'SIM-TEST-0001' ORDER BY id DESC LIMIT 1")) &&
                query.next())
                outcome = query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return outcome;
    }

    // The outcome of each write tqcal recorded, then the procedure's.
    static QStringList recordedPoint(const QString &folder)
    {
        QStringList kept;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(folder + QStringLiteral("/TQ_Gas_Calibrator/calibration-records.sqlite"));
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("SELECT outcome FROM events ORDER BY id"))) {
                while (query.next())
                    kept << query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return kept;
    }

    bool openDevice(Model model, const QByteArray &firmware)
    {
        m_device.reset(new SimulatedDevice(model));
        return m_device->open() && (firmware.isEmpty() || m_device->setFirmware(firmware));
    }

    struct PointCase
    {
        const char *name;
        Model model;
        QByteArray firmware;
        double gas;
        double drift;  // per minute
        QString fault; // "", "refuse", "unplug" (after the adjustment)
        QStringList arguments;
        int exitCode;
        QString output; // a pattern found in stdout
        QStringList writes;
        QStringList recorded; // each write's outcome, then the procedure's
    };

    static QList<PointCase> pointCases()
    {
        const QStringList fast = {"--port", "PORT",       "--dwell", "0.2",       "--window",
                                  "0.2",    "--interval", "40",      "--timeout", "5"};
        const QStringList check = QStringList{"check"} + fast;
        const QStringList calibrate =
            QStringList{"calibrate", "--yes", "--gas-lot", "L7", "--gas-expiry", "2099-12-31"} + fast;
        const QStringList none;
        const QString stamp = "ATCEXTM";
        const QString ok = "confirmed";
        const QString headerOnly = "^[^\\n]*\\n[^\\n]*\\n$";
        // clang-format off
        return {
            {"check pass", Model::Tq24, "", 391.25, 0, "", check + QStringList{"--reference", "391", "--tolerance", "1%"}, 0,
             "reference 391.00 ppm, tolerance 3.91 ppm\\nas found: reading 391.25 ppm, error \\+0.25 ppm, stable.*\\nPASS\\n", none, none},
            {"check fail", Model::Tq24, "", 391.25, 0, "", check + QStringList{"--reference", "420", "--tolerance", "1%"}, 1,
             "error -28.75 ppm.*\\nFAIL\\n", none, none},
            {"check: climbing 60 ppm/min, never stable", Model::Tq24, "", 391.25, 60, "",
             check + QStringList{"--reference", "391", "--timeout", "1"}, 5, headerOnly, none, none},
            {"tq24 span, certificate", Model::Tq24, "", 391.25, 0, "",
             calibrate + QStringList{"--reference", "400", "--tolerance", "1%", "--certificate", "CERT"}, 0,
             "adjusted: ATCCSP 400.00\\nas left: reading 400.00 ppm.*\\nPASS\\n", {"ATCCSP 400.00", stamp}, {ok, ok, "pass"}},
            {"tq24 zero", Model::Tq24, "", 3.2, 0, "", calibrate + QStringList{"--zero", "--tolerance", "0.5"}, 0,
             "as left: reading 0.00 ppm.*\\nPASS\\n", {"ATCCZR", stamp}, {ok, ok, "pass"}},
            {"tq21 CO2", Model::Tq21, "", 950, 0, "", calibrate + QStringList{"--reference", "1000", "--tolerance", "1%"}, 0,
             "as found: reading 950.0 ppm.*\\nadjusted: ATCCAL 1000.00\\nas left: reading 1000.0 ppm.*PASS\\n",
             {"ATCCAL 1000.00", stamp}, {ok, ok, "pass"}},
            {"tq20 1v1 clean air, no time stamp", Model::Tq20, "1v1", 0.2, 0, "",
             calibrate + QStringList{"--zero", "--tolerance", "0.05"}, 0, "as left: reading 0.0000 ppm.*PASS\\n",
             {"ATCUCAL"}, {ok, "pass"}},
            {"tq22 O2 offset", Model::Tq22, "", 20.5, 0, "", calibrate + QStringList{"--reference", "20.9", "--tolerance", "0.1"}, 0,
             "as left: reading 20.900 %.*PASS\\n", {"ATCOFF1 0.40"}, {ok, "pass"}},
            {"pm offset", Model::Pm, "", 30, 0, "", calibrate + QStringList{"--reference", "32", "--tolerance", "1%"}, 0,
             "PASS\\n", {"ATCOFF1 2.00", stamp}, {ok, ok, "pass"}},
            {"tq24 span refused by the device", Model::Tq24, "", 391.25, 0, "refuse", calibrate + QStringList{"--reference", "400"}, 1,
             "\\nFAIL\\n", {"ATCCSP 400.00"}, {"rejected", "fail"}},
            {"tq21 CO2 refused by the device", Model::Tq21, "", 950, 0, "refuse", calibrate + QStringList{"--reference", "1000"}, 1,
             "\\nFAIL\\n", {"ATCCAL 1000.00"}, {"rejected", "fail"}},
            {"correction over the maximum", Model::Tq24, "", 391.25, 0, "", calibrate + QStringList{"--reference", "500"}, 2,
             "as found: reading 391.25 ppm", none, {"incomplete"}},
            {"expired gas", Model::Tq24, "", 391.25, 0, "",
             calibrate + QStringList{"--reference", "400", "--gas-expiry", "2020-01-01", "--certificate", "CERT"}, 2, headerOnly,
             none, {"incomplete"}},
            {"tq20 1v2 TVOC in ppb: offset in ppm", Model::Tq20, "1v2", 0.2, 0, "set ATCVOCU 1",
             calibrate + QStringList{"--reference", "250", "--tolerance", "1%"}, 0,
             "channel 1 \\(TVOC, ppb\\).*as found: reading 200.0 ppb.*adjusted: ATCOFF1 0.05\nas left: reading 250.0 ppb.*PASS\n",
             {"ATCOFF1 0.05", stamp}, {ok, ok, "pass"}},
            {"tq20 1v1 CO2 in %", Model::Tq20, "1v1", 0.2, 0, "set ATCCU 1",
             check + QStringList{"--channel", "2", "--reference", "0.062", "--tolerance", "0.01", "--max-slope", "1", "--max-sd", "1"}, 0,
             "channel 2 \\(CO2, %\\).*as found: reading 0\\.\\d{4} %.*PASS\n", none, none},
            {"tq20 CO2 unit code 7: cannot be told", Model::Tq20, "1v2", 0.2, 0, "set ATCCU 7",
             calibrate + QStringList{"--channel", "2", "--reference", "700"}, 2, "^$", none, none},
            {"unplugged after the span", Model::Tq24, "", 391.25, 0, "unplug", calibrate + QStringList{"--reference", "400"}, 6,
             "as found", {"ATCCSP 400.00"}, {ok, "incomplete"}},
        };
        // clang-format on
    }

    // Every case against a device of its own, all at once: the gap a device needs before each
    // command makes a run last over a second, nearly all of it waiting.
    struct PointRun
    {
        std::unique_ptr<SimulatedDevice> device;
        std::unique_ptr<QTemporaryDir> data;
        std::unique_ptr<QProcess> process;
    };

    void startPointRuns()
    {
        for (const PointCase &c : pointCases()) {
            auto run = std::make_unique<PointRun>();
            run->device = std::make_unique<SimulatedDevice>(c.model);
            run->device->setGasModel({c.gas, 0, 0, c.drift});
            QVERIFY(run->device->open() && (c.firmware.isEmpty() || run->device->setFirmware(c.firmware)));
            run->device->setRefuseActions(c.fault == "refuse");
            if (c.fault.startsWith("set "))
                QVERIFY(run->device->setSetting(c.fault.section(' ', 1, 1), c.fault.section(' ', 2, 2)));
            SimulatedDevice *device = run->device.get();
            if (c.fault == "unplug") {
                connect(device, &SimulatedDevice::commandReceived, device, [device](const QByteArray &line) {
                    if (line.contains(' ') && !line.startsWith("ATCEXTM"))
                        device->setVanishAfter(1); // the next command is the last answered
                });
            }
            run->data = std::make_unique<QTemporaryDir>();
            run->process = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TQ_CALIBRATOR_PORTS"),
                       device->portName() + QLatin1Char('=') + kSerial);
            env.insert(QStringLiteral("XDG_DATA_HOME"), run->data->path());
            run->process->setProcessEnvironment(env);
            QStringList arguments = c.arguments;
            arguments.replaceInStrings(QStringLiteral("PORT"), device->portName());
            arguments.replaceInStrings(QStringLiteral("CERT"), run->data->filePath(QStringLiteral("c.pdf")));
            run->process->start(QStringLiteral(TQCAL_PROGRAM), arguments);
            m_pointRuns.push_back(std::move(run));
        }
        // The devices answer from this event loop, so the wait must keep it running; a run still
        // going afterwards fails its own row.
        [[maybe_unused]] const bool ended = QTest::qWaitFor(
            [this] {
                return std::all_of(m_pointRuns.begin(), m_pointRuns.end(), [](const auto &run) {
                    return run->process->state() == QProcess::NotRunning;
                });
            },
            60000);
    }

    std::vector<std::unique_ptr<PointRun>> m_pointRuns;

    // What could change the device: a command with an argument, or an action.
    static QStringList writesReceived(const SimulatedDevice &device)
    {
        QStringList sent;
        for (const QByteArray &line : device.receivedCommands()) {
            const QString command = QString::fromLatin1(line.trimmed());
            if (command.contains(' ') || command == "ATCCZR" || command == "ATCUCAL")
                sent << (command.startsWith("ATCEXTM ") ? QStringLiteral("ATCEXTM") : command);
        }
        return sent;
    }

    QScopedPointer<QTemporaryDir> m_data;
    QScopedPointer<SimulatedDevice> m_device;
    QString m_recordsUrl; // empty: no lab database

private slots:
    void init()
    {
        m_data.reset(new QTemporaryDir);
        m_recordsUrl.clear();
    }

    // A lab database that cannot be used never costs a write: the event is in the file, the
    // reason on stderr, and records sync says so with its exit code.
    void labDatabase_away_writeKeptSyncTells_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("syncExit");
        QTest::newRow("unknown host") << "postgresql://bench1@no-such-host.invalid/calibration"
                                      << "host \"no-such-host.invalid\" is unknown; records: 1 waiting" << 5;
        QTest::newRow("nothing listening") << "postgresql://bench1@127.0.0.1:1/calibration"
                                           << "cannot be reached: .*; records: 1 waiting" << 5;
        QTest::newRow("not a PostgreSQL URL")
            << "mysql://bench1:pw@lab/calibration"
            << "\"mysql://bench1:\\*\\*\\*@lab/calibration\" is not a lab database URL" << 2;
        const QUrl server(qEnvironmentVariable("TQ_TEST_PG_URL"));
        if (server.port() > 0)
            QTest::newRow("wrong password")
                << QStringLiteral("postgresql://bench9@%1:%2/calibration")
                       .arg(server.host())
                       .arg(server.port())
                << "refused the password: check the password file.*; records: 1 waiting" << 5;
    }

    void labDatabase_away_writeKeptSyncTells()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QFETCH(int, syncExit);
        QVERIFY(openDevice(Model::Tq24, QByteArray()));
        m_recordsUrl = url;
        const Run set = runTqcal({"set", "--port", "PORT", "ATCOFF1", "2.5"});
        QVERIFY(set.finished);
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.out, QStringLiteral("ATCOFF1 2.50\n"));
        QVERIFY2(QRegularExpression(message).match(set.err).hasMatch(), qPrintable(set.err));
        QVERIFY2(!set.err.contains(QLatin1String(":pw@")), qPrintable(set.err));
        QCOMPARE(lastRecordedOutcome(), QStringLiteral("confirmed"));
        const Run sync = runTqcal({"records", "sync"});
        QCOMPARE(sync.exitCode, syncExit);
    }
    void cleanup() { m_device.reset(); }

    void command_perModel_printsRepliesSendsWireRecords_data()
    {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output"); // a pattern of the whole of stdout
        QTest::addColumn<Wire>("wire");
        QTest::addColumn<QString>("recorded");

        const QStringList port = {QStringLiteral("--port"), QStringLiteral("PORT")};
        QTest::newRow("tq24 info") << Model::Tq24 << QByteArray() << QStringList{"info"} + port
                                   << "ATCMODE 1\nATCOFF1 0.00\nATCOFF2 0.00\nATCCSP [\\d.]+,[\\d.]+,[\\d.]+,[\\d.]+\n"
                                      "ATCEXTM \\d+\nATCUSED \\d+\n"
                                   << Wire{"ATCVER\r\n", "ATCMODE\r\n", "ATCOFF1\r\n", "ATCOFF2\r\n", "ATCCSP\r\n",
                                           "ATCEXTM\r\n", "ATCUSED\r\n"}
                                   << QString();
        QTest::newRow("pm info json, by serial")
            << Model::Pm << QByteArray() << QStringList{"info", "--serial", kSerial, "--json"}
            << "\\{\"port\": \"PORT\", \"serial\": \"SIM-TEST-0001\", \"model\": \"PM\", \"firmware\": \"2v1\", "
               "\"settings\": \\{\"ATCMODE\": \"0\", \"ATCOFF1\": \"0.00\", \"ATCOFF2\": \"0.00\", \"ATCOFF3\": "
               "\"0.00\", \"ATCOFF4\": \"0.00\", \"ATCOFF5\": \"0.00\", \"ATCMODID\": \"1\", \"ATCMODBR\": \"1\", "
               "\"ATCMODSW\": \"0\", \"ATCMODTO\": \"0\", \"ATCEXTM\": \"\\d+\", \"ATCUSED\": \"\\d+\"\\}\\}\n"
            << Wire{"ATCVER\r\n",   "ATCMODE\r\n",  "ATCOFF1\r\n",  "ATCOFF2\r\n",  "ATCOFF3\r\n", "ATCOFF4\r\n",
                    "ATCOFF5\r\n",  "ATCMODID\r\n", "ATCMODBR\r\n", "ATCMODSW\r\n", "ATCMODTO\r\n", "ATCEXTM\r\n",
                    "ATCUSED\r\n"}
            << QString();
        QTest::newRow("tq20 1v0 info, gated") << Model::Tq20 << QByteArray("1v0") << QStringList{"info"} + port
                                             << "ATCMODE 2\nATCOFF1 0.00\nATCOFF2 0.00\nATCVOCU \\d\nATCCU \\d\n"
                                             << Wire{"ATCVER\r\n", "ATCMODE\r\n", "ATCOFF1\r\n", "ATCOFF2\r\n",
                                                     "ATCVOCU\r\n", "ATCCU\r\n"}
                                             << QString();
        QTest::newRow("tq21 get json") << Model::Tq21 << QByteArray() << QStringList{"get", "atcspan", "ATCCAL", "--json"} + port
                                       << "\\{\"ATCSPAN\": \"1013\", \"ATCCAL\": \"400.00\"\\}\n"
                                       << Wire{"ATCVER\r\n", "ATCSPAN\r\n", "ATCCAL\r\n"} << QString();
        QTest::newRow("tq24 set offset") << Model::Tq24 << QByteArray() << QStringList{"set", "ATCOFF1", "2.5"} + port
                                         << "ATCOFF1 2.50\n" << Wire{"ATCVER\r\n", "ATCOFF1\r\n", "ATCOFF1 2.50\r\n"}
                                         << "confirmed";
        QTest::newRow("pm set negative offset") << Model::Pm << QByteArray() << port + QStringList{"set", "ATCOFF5", "-3.5"}
                                                << "ATCOFF5 -3.50\n"
                                                << Wire{"ATCVER\r\n", "ATCOFF5\r\n", "ATCOFF5 -3.50\r\n"} << "confirmed";
        QTest::newRow("tq20 set window") << Model::Tq20 << QByteArray() << QStringList{"set", "ATCWIN", "12"} + port
                                         << "ATCWIN 12\n" << Wire{"ATCVER\r\n", "ATCWIN\r\n", "ATCWIN 12\r\n"} << "confirmed";
        QTest::newRow("tq22 set mode") << Model::Tq22 << QByteArray() << QStringList{"set", "ATCMODE", "3"} + port
                                       << "ATCMODE 3\n" << Wire{"ATCVER\r\n", "ATCMODE\r\n", "ATCMODE 3\r\n"} << "confirmed";
        QTest::newRow("tq24 do zero") << Model::Tq24 << QByteArray() << QStringList{"do", "ATCCZR", "--yes"} + port
                                      << "ATCCZR \\d+\\.\\d\\d\n" << Wire{"ATCVER\r\n", "ATCCZR\r\n"} << "confirmed";
        QTest::newRow("tq20 1v0 do calibration") << Model::Tq20 << QByteArray("1v0")
                                                 << QStringList{"do", "ATCUCAL", "--yes"} + port << "ATCUCAL OK\n"
                                                 << Wire{"ATCVER\r\n", "ATCUCAL\r\n"} << "confirmed";
        QTest::newRow("pm do reset, then read back")
            << Model::Pm << QByteArray() << QStringList{"do", "ATCFTRST", "--yes"} + port
            << "ATCFTRST OK\nATCMODE 0\n(ATC\\w+ \\S+\n){11}"
            << Wire{"ATCVER\r\n",  "ATCFTRST\r\n", "ATCMODE\r\n",  "ATCOFF1\r\n",  "ATCOFF2\r\n",
                    "ATCOFF3\r\n", "ATCOFF4\r\n",  "ATCOFF5\r\n",  "ATCMODID\r\n", "ATCMODBR\r\n",
                    "ATCMODSW\r\n", "ATCMODTO\r\n", "ATCEXTM\r\n",  "ATCUSED\r\n"}
            << "read";
        QTest::newRow("tq24 watch csv")
            << Model::Tq24 << QByteArray() << QStringList{"watch", "--count", "2", "--format", "csv"} + port
            << "time,gas signal \\(uV\\),gas \\(ppm\\),temperature \\(\u00B0C\\),level 1 \\(uV\\),sensitivity "
               "\\(ppm/uV\\),level 2 \\(uV\\)\n(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z,(,-?[\\d.]+){5}\n){2}"
            << Wire{"ATCVER\r\n", "ATCH\r\n", "ATCH\r\n"} << QString();
        QTest::newRow("tq21 watch text") << Model::Tq21 << QByteArray() << QStringList{"watch", "--count", "1"} + port
                                         << "\\S+Z ---- -?[\\d.]+\n" << Wire{"ATCVER\r\n", "ATCD\r\n"} << QString();
        QTest::newRow("pm watch json, no value null")
            << Model::Pm << QByteArray() << QStringList{"watch", "--count", "1", "--format", "json"} + port
            << "\\{\"time\": \"\\S+Z\", \"pm2.5\": null, \"pm10.0\": \"[\\d.]+\", .*\\}\n"
            << Wire{"ATCVER\r\n", "ATCH\r\n"} << QString();
    }

    void command_perModel_printsRepliesSendsWireRecords()
    {
        QFETCH(Model, model);
        QFETCH(QByteArray, firmware);
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(Wire, wire);
        QFETCH(QString, recorded);
        QVERIFY(openDevice(model, firmware));
        m_device->setNoValueFields({1});
        const Run run = runTqcal(arguments);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
        output.replace(QStringLiteral("PORT"), m_device->portName());
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(output)).match(run.out).hasMatch(),
                 qPrintable(run.out));
        QCOMPARE(m_device->receivedCommands(), wire);
        QCOMPARE(lastRecordedOutcome(), recorded);
    }

    void error_exitCodeMessageAndWhatWasSent_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // in stderr
        QTest::addColumn<Wire>("wire");
        QTest::addColumn<QString>("recorded");

        const QStringList port = {QStringLiteral("--port"), QStringLiteral("PORT")};
        const Wire nothing;
        const Wire version = {"ATCVER\r\n"};
        QTest::newRow("unknown word") << NoFault << QStringList{"set", "ATCXYZ", "1"} + port << 2
                                      << "no model has a setting ATCXYZ" << nothing << QString();
        QTest::newRow("text for a number") << NoFault << QStringList{"set", "ATCOFF1", "abc"} + port << 2
                                           << "\"abc\" is not a number" << nothing << QString();
        QTest::newRow("out of range") << NoFault << QStringList{"set", "ATCOFF1", "1000000.01"} + port << 2
                                      << "outside the range of ATCOFF1" << version << QString();
        QTest::newRow("fraction for a mode") << NoFault << QStringList{"set", "ATCMODE", "0.5"} + port << 2
                                             << "takes a whole number" << version << QString();
        QTest::newRow("another model's word") << NoFault << QStringList{"set", "ATCOFF5", "1"} + port << 2
                                              << "TQ24 1v5 has no setting ATCOFF5" << version << QString();
        QTest::newRow("read-only word") << NoFault << QStringList{"set", "ATCUSED", "5"} + port << 2 << "read only"
                                        << version << QString();
        QTest::newRow("get of an action") << NoFault << QStringList{"get", "ATCDRFT"} + port << 2
                                          << "has no setting ATCDRFT" << version << QString();
        QTest::newRow("missing target") << NoFault << QStringList{"set", "ATCOFF1", "1"} << 2 << "needs a target"
                                        << nothing << QString();
        QTest::newRow("option of another command") << NoFault << QStringList{"info", "--yes"} + port << 2
                                                   << "info takes no --yes" << nothing << QString();
        QTest::newRow("action without terminal or --yes") << NoFault << QStringList{"do", "ATCDRFT"} + port << 2
                                                          << "give --yes" << nothing << QString();
        QTest::newRow("refused action") << RefuseActions << QStringList{"do", "ATCDRFT", "--yes"} + port << 4
                                        << "refused by the device: ATCDRFT" << Wire{"ATCVER\r\n", "ATCDRFT\r\n"}
                                        << "rejected";
        QTest::newRow("silent word") << SilentOffset << QStringList{"get", "ATCOFF1", "--timeout", "300"} + port << 5
                                     << "ATCOFF1: no answer in time" << Wire{"ATCVER\r\n", "ATCOFF1\r\n"} << QString();
        QTest::newRow("value kept other than written")
            << NoFault << QStringList{"set", "ATCCSP", "0"} + port << 3
            << "written 0.00, the device kept 1000.00" << Wire{"ATCVER\r\n", "ATCCSP\r\n", "ATCCSP 0.00\r\n"}
            << "rejected";
        QTest::newRow("unplug during info") << VanishAfterTwo << QStringList{"info"} + port << 6 << "the device is gone"
                                            << Wire{"ATCVER\r\n", "ATCMODE\r\n"} << QString();
        QTest::newRow("unplug before a write") << VanishAfterTwo << QStringList{"set", "ATCOFF1", "1"} + port << 6
                                               << "the device is gone" << Wire{"ATCVER\r\n", "ATCOFF1\r\n"}
                                               << "port lost";
        // clang-format off
        QTest::newRow("calibrate without terminal or --yes")
            << NoFault << QStringList{"calibrate", "--reference", "400"} + port << 2 << "give --yes"
            << nothing << QString();
        QTest::newRow("tolerance in % of zero")
            << NoFault << QStringList{"calibrate", "--zero", "--yes"} + port << 2
            << "give --tolerance as an amount" << nothing << QString();
        QTest::newRow("zero with another reference")
            << NoFault << QStringList{"calibrate", "--zero", "--reference", "5", "--yes"} + port << 2
            << "does not go with --reference 5" << nothing << QString();
        QTest::newRow("check without reference") << NoFault << QStringList{"check"} + port << 2
                                                 << "check wants --reference" << nothing << QString();
        QTest::newRow("expiry not a date")
            << NoFault << QStringList{"calibrate", "--reference", "4", "--gas-expiry", "31.12.2099"} + port
            << 2 << "--gas-expiry wants a date" << nothing << QString();
        QTest::newRow("stable time-out in seconds")
            << NoFault << QStringList{"check", "--reference", "4", "--timeout", "0"} + port << 2
            << "--timeout of check wants seconds" << nothing << QString();
        QTest::newRow("channel the model lacks")
            << NoFault << QStringList{"check", "--reference", "4", "--channel", "3"} + port << 2
            << "TQ24 has no channel 3" << version << QString();
        // clang-format on
        QTest::newRow("busy port") << PortHeld << QStringList{"info"} + port << 6 << "busy" << nothing << QString();
        QTest::newRow("no such serial") << NoFault << QStringList{"info", "--serial", "SIM-NONE"} << 6
                                        << "no device with serial SIM-NONE" << nothing << QString();
        QTest::newRow("no such port") << NoFault << QStringList{"info", "--port", "/dev/tq-none"} << 6
                                      << "/dev/tq-none: gone" << nothing << QString();
    }

    void error_exitCodeMessageAndWhatWasSent()
    {
        QFETCH(Fault, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(Wire, wire);
        QFETCH(QString, recorded);
        QVERIFY(openDevice(Model::Tq24, QByteArray()));
        m_device->setRefuseActions(fault == RefuseActions);
        if (fault == SilentOffset)
            m_device->setSilentWords({"ATCOFF1"});
        if (fault == VanishAfterTwo)
            m_device->setVanishAfter(2);
        QSerialPort holder(m_device->portName());
        if (fault == PortHeld)
            QVERIFY(holder.open(QIODevice::ReadWrite));

        const Run run = runTqcal(arguments);
        QVERIFY(run.finished);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(m_device->receivedCommands(), wire);
        QCOMPARE(lastRecordedOutcome(), recorded);
    }

    // One point against the simulator's gas, with short dwell, window and poll: the verdict and
    // exit code, the writes that reached the device and what the record kept of them.
    void point_verdictExitWritesRecord_data()
    {
        QTest::addColumn<int>("index");
        const QList<PointCase> cases = pointCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << i;
    }

    void point_verdictExitWritesRecord()
    {
        QFETCH(int, index);
        if (m_pointRuns.empty())
            startPointRuns();
        const PointCase c = pointCases().at(index);
        QVERIFY(size_t(index) < m_pointRuns.size());
        const PointRun &run = *m_pointRuns.at(size_t(index));
        QVERIFY(run.process->state() == QProcess::NotRunning);
        const QString out = QString::fromUtf8(run.process->readAllStandardOutput());
        const QString err = QString::fromUtf8(run.process->readAllStandardError());
        QVERIFY2(out.contains(QRegularExpression(c.output, QRegularExpression::DotMatchesEverythingOption)),
                 qPrintable(out + err));
        QCOMPARE(run.process->exitCode(), c.exitCode);
        QCOMPARE(writesReceived(*run.device), c.writes);
        QCOMPARE(recordedPoint(run.data->path()), c.recorded);
        // A certificate only for a complete calibration that asked for one.
        const bool certificate = QFile::exists(run.data->filePath(QStringLiteral("c.pdf")));
        QCOMPARE(certificate, c.arguments.contains("CERT") && c.exitCode == 0);
    }

    // A signal in the middle of a procedure aborts it: nothing more reaches the device, the record
    // keeps the writes made and the procedure as incomplete, no certificate, and the exit code is
    // the shell's for the signal.
    void point_signal_abortsKeepsWhatWasWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("after"); // the signal goes at the first poll after this
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("recorded");
        const QStringList fast = {"--port", "PORT", "--dwell", "1", "--window", "0.2", "--interval", "40"};
        const QStringList calibrate =
            QStringList{"calibrate", "--yes",        "--reference", "400",           "--tolerance",
                        "1%",        "--gas-expiry", "2099-12-31",  "--certificate", "CERT"} +
            fast;
        const QStringList check = QStringList{"check", "--reference", "391"} + fast;
        // clang-format off
        QTest::newRow("calibrate, Ctrl+C after the span") << calibrate << QByteArray("ATCCSP ") << SIGINT << 130
                                                          << QStringList{"ATCCSP 400.00"}
                                                          << QStringList{"confirmed", "incomplete"};
        QTest::newRow("calibrate, SIGTERM while settling") << calibrate << QByteArray("ATCVER") << SIGTERM << 143
                                                           << QStringList() << QStringList{"incomplete"};
        QTest::newRow("check, Ctrl+C while settling") << check << QByteArray("ATCVER") << SIGINT << 130
                                                      << QStringList() << QStringList();
        // clang-format on
    }

    void point_signal_abortsKeepsWhatWasWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, after);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, recorded);
        QVERIFY(openDevice(Model::Tq24, QByteArray()));
        m_device->setGasModel({391.25, 0, 0, 0});
        bool armed = false;
        int signalled = 0;
        const Run run = runTqcal(arguments, [&](QProcess &process) {
            connect(m_device.data(), &SimulatedDevice::commandReceived, &process,
                    [&](const QByteArray &line) {
                        armed = armed || line.startsWith(after);
                        if (armed && line.startsWith("ATCH") && !signalled++)
                            ::kill(pid_t(process.processId()), signal);
                    });
        });
        QCOMPARE(signalled, 1);
        QCOMPARE(run.exitCode, exitCode);
        const QString name = signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
        QVERIFY2(run.err.contains(QStringLiteral("interrupted by ") + name), qPrintable(run.err));
        const QString written =
            writes.isEmpty() ? QStringLiteral("nothing") : writes.join(QStringLiteral(", "));
        QVERIFY2(run.err.contains(QStringLiteral("incomplete, written: ") + written), qPrintable(run.err));
        QCOMPARE(writesReceived(*m_device), writes);
        QCOMPARE(recordedPoint(m_data->path()), recorded);
        QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("c.pdf"))));
    }
};

QTEST_GUILESS_MAIN(TestTqcal)
#include "tst_tqcal.moc"
