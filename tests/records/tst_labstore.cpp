#include "records/calibrationrecord.h"
#include "records/labstore.h"
#include "records/uploader.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// Against the throwaway server of scripts/test.sh (scripts/test-pg.sh): TQ_TEST_PG_URL names its
// superuser, PGPASSFILE holds every role's password, TQ_TEST_PG_CONTROL stops and starts it.
namespace {

QUrl serverUrl()
{
    return QUrl(qEnvironmentVariable("TQ_TEST_PG_URL"));
}

QString urlFor(const QString &role, const QString &database, const QString &host = QString())
{
    const QUrl server = serverUrl();
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(role, host.isEmpty() ? server.host() : host)
        .arg(server.port())
        .arg(database);
}

bool control(const char *action)
{
    const QString command = qEnvironmentVariable("TQ_TEST_PG_CONTROL").arg(QLatin1String(action));
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}) == 0;
}

CalibrationEvent writeEvent(const QString &serial, int n)
{
    CalibrationEvent e;
    e.kind = QStringLiteral("write");
    e.model = QStringLiteral("TQ24");
    e.serial = serial;
    e.command = QStringLiteral("ATCOFF1");
    e.valueWritten = QString::number(n);
    return e;
}

} // namespace

class TestLabStore : public QObject
{
    Q_OBJECT

    // A database of its own for each test, set up by its owner as the README tells a lab to.
    QString m_database;
    std::unique_ptr<LabStore> m_owner;

    QStringList ownerRows(const QString &statement)
    {
        QStringList rows;
        m_owner->close(); // the server may have restarted since
        if (!m_owner->open())
            return {m_owner->failure().message};
        QSqlQuery query(m_owner->database());
        if (!query.exec(statement))
            return {query.lastError().text()};
        while (query.next())
            rows.append(query.value(0).toString());
        return rows;
    }

private slots:
    void init()
    {
        if (QByteArray(QTest::currentTestFunction()).startsWith("parse"))
            return;
        if (qEnvironmentVariableIsEmpty("TQ_TEST_PG_URL"))
            QSKIP("no PostgreSQL server: scripts/test.sh starts one and sets TQ_TEST_PG_URL");
        m_database = QStringLiteral("tst_%1").arg(QDateTime::currentMSecsSinceEpoch());
        {
            const QUrl server = serverUrl();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(server.host());
            db.setPort(server.port());
            db.setUserName(server.userName());
            db.setDatabaseName(server.path().mid(1));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("CREATE DATABASE %1 OWNER tq_owner").arg(m_database)),
                     qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        m_owner =
            std::make_unique<LabStore>(LabTarget::parse(urlFor(QStringLiteral("tq_owner"), m_database)));
        QVERIFY2(m_owner->open(), qPrintable(m_owner->failure().message));
        QSqlQuery grant(m_owner->database());
        for (const char *statement : {"GRANT SELECT, INSERT ON events, records_schema TO tq_technicians",
                                      "GRANT USAGE ON SEQUENCE events_id_seq TO tq_technicians"})
            QVERIFY2(grant.exec(QLatin1String(statement)), qPrintable(grant.lastError().text()));
    }

    void cleanup() { m_owner.reset(); }

    // What goes to libpq, and what any message may show.
    void parse_url_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parsed"); // "user@host:port/database options", or the error
        QTest::addColumn<QString>("shown");
        QTest::newRow("TLS when offered") << "postgresql://bench3@lab-db:5432/calibration"
                                          << "bench3@lab-db:5432/calibration sslmode=prefer;connect_timeout=5"
                                          << "postgresql://bench3@lab-db:5432/calibration";
        QTest::newRow("the URL's sslmode, password dropped")
            << "postgres://bench3:s3cret@lab-db/calibration?sslmode=require&connect_timeout=9"
            << "bench3@lab-db:-1/calibration sslmode=require;connect_timeout=9"
            << "postgres://bench3@lab-db/calibration?sslmode=require&connect_timeout=9";
        QTest::newRow("socket folder, password item dropped")
            << "postgresql://lab/calibration?host=/run/postgresql&password=s3cret"
            << "@lab:-1/calibration host=/run/postgresql;sslmode=prefer;connect_timeout=5"
            << "postgresql://lab/calibration?host=/run/postgresql";
        QTest::newRow("another scheme")
            << "mysql://bench3:s3cret@lab-db/calibration"
            << "\"mysql://bench3:***@lab-db/calibration\" is not a lab database URL"
            << "";
        QTest::newRow("a blank in an option")
            << "postgresql://lab-db/c?application_name=bench%203"
            << "the lab database URL's application_name holds a blank or a ';'"
            << "";
    }

    void parse_url()
    {
        QFETCH(QString, url);
        QFETCH(QString, parsed);
        QFETCH(QString, shown);
        const LabTarget target = LabTarget::parse(url);
        const QString actual = target.isValid() ? QStringLiteral("%1@%2:%3/%4 %5")
                                                      .arg(target.user, target.host)
                                                      .arg(target.port)
                                                      .arg(target.database, target.options)
                                                : target.error;
        QVERIFY2(actual.startsWith(parsed), qPrintable(actual));
        QCOMPARE(target.shown, shown);
    }

    // The server goes away in the middle of a bench's work and comes back.
    void sync_serverStoppedDuringWrites_nothingLostEachOnce()
    {
        QTemporaryDir folder;
        CalibrationRecord record(folder.path());
        JournalUploader uploader(record.filePath(),
                                 LabTarget::parse(urlFor(QStringLiteral("bench1"), m_database)));
        for (int n = 0; n < 10; ++n)
            QVERIFY(record.append(writeEvent(QStringLiteral("S1"), n)));
        QCOMPARE(uploader.sync().uploaded, 10);

        QVERIFY(control("pause"));
        for (int n = 10; n < 25; ++n)
            QVERIFY2(record.append(writeEvent(QStringLiteral("S1"), n)), qPrintable(record.errorString()));
        const JournalUploader::Result down = uploader.sync();
        QVERIFY(control("resume"));
        QCOMPARE(down.failure.kind, LabFailure::Unreachable);
        QCOMPARE(down.waiting, 15);

        const JournalUploader::Result back = uploader.sync();
        QVERIFY2(back.ok(), qPrintable(back.failure.message));
        QCOMPARE(back.uploaded, 15);
        QCOMPARE(back.waiting, 0);

        // A restart between two rounds: the dropped connection is made again, not reported.
        QVERIFY(control("pause"));
        QVERIFY(control("resume"));
        QVERIFY(record.append(writeEvent(QStringLiteral("S1"), 25)));
        const JournalUploader::Result again = uploader.sync();
        QVERIFY2(again.ok(), qPrintable(again.failure.message));
        QCOMPARE(ownerRows(QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT uuid) || ' ' ||"
                                          " count(DISTINCT value_written) FROM events")),
                 QStringList{"26 26 26"});
    }

    void sync_twoAtOnce_allRowsNoDuplicates_data()
    {
        QTest::addColumn<bool>("sameFile"); // the window and tqcal uploading one bench's file
        QTest::newRow("two benches") << false;
        QTest::newRow("one file, two uploaders") << true;
    }

    void sync_twoAtOnce_allRowsNoDuplicates()
    {
        QFETCH(bool, sameFile);
        QTemporaryDir folders[2];
        const int perBench = 120;
        for (int bench = 0; bench < 2; ++bench) {
            CalibrationRecord record(folders[sameFile ? 0 : bench].path());
            for (int n = 0; n < perBench; ++n)
                QVERIFY(record.append(writeEvent(QStringLiteral("B%1").arg(bench), n)));
        }
        const LabTarget target = LabTarget::parse(urlFor(QStringLiteral("bench1"), m_database));
        JournalUploader::Result results[2];
        std::unique_ptr<QThread> threads[2];
        for (int bench = 0; bench < 2; ++bench) {
            const QString file = CalibrationRecord(folders[sameFile ? 0 : bench].path()).filePath();
            threads[bench].reset(QThread::create([&results, bench, file, target] {
                JournalUploader uploader(file, target);
                results[bench] = uploader.sync();
            }));
            threads[bench]->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        for (const auto &result : results)
            QVERIFY2(result.ok(), qPrintable(result.failure.message + result.localError));
        QCOMPARE(ownerRows(QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT uuid) FROM events")),
                 QStringList{QStringLiteral("%1 %1").arg(2 * perBench)});
    }

    void technician_changesRefused_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("technician adds") << "bench1"
                                         << "INSERT INTO events (uuid, time_utc, utc_offset, kind, model,"
                                            " serial, firmware, tool_version) VALUES (gen_random_uuid(),"
                                            " 'T', '+00:00', 'read', 'TQ24', 'S', 'F', 'V')"
                                         << true;
        QTest::newRow("technician updates") << "bench1"
                                            << "UPDATE events SET value_written = 'x'" << false;
        QTest::newRow("technician deletes") << "bench1"
                                            << "DELETE FROM events" << false;
        QTest::newRow("technician truncates") << "bench1"
                                              << "TRUNCATE events" << false;
        QTest::newRow("granted update, still refused") << "bench1+update"
                                                       << "UPDATE events SET serial = 'y'" << false;
        QTest::newRow("owner deletes") << "tq_owner"
                                       << "DELETE FROM events" << true;
    }

    void technician_changesRefused()
    {
        QFETCH(QString, role);
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        QSqlQuery grant(m_owner->database());
        if (role.endsWith(QLatin1String("+update"))) {
            QVERIFY(grant.exec(QStringLiteral("GRANT UPDATE ON events TO tq_technicians")));
            role.chop(7);
        }
        LabStore store(LabTarget::parse(urlFor(role, m_database)));
        QVERIFY2(store.open(), qPrintable(store.failure().message));
        QSqlQuery query(store.database());
        QCOMPARE(query.exec(statement), allowed);
    }

    // The window's uploader: counts what waits while the server is away, sends it when nudged.
    void labSync_serverAway_countsThenSends()
    {
        QTemporaryDir folder;
        CalibrationRecord record(folder.path());
        QVERIFY(record.append(writeEvent(QStringLiteral("S1"), 0)));
        QVERIFY(control("pause"));
        LabSync sync(record.filePath(), LabTarget::parse(urlFor(QStringLiteral("bench1"), m_database)));
        connect(&record, &CalibrationRecord::appended, &sync, &LabSync::nudge);
        QSignalSpy spy(&sync, &LabSync::waitingChanged);
        QVERIFY(spy.wait(10000));
        QVERIFY(record.append(writeEvent(QStringLiteral("S1"), 1)));
        QVERIFY(spy.wait(10000));
        const bool resumed = control("resume");
        QCOMPARE(LabSync::waitingText(spy.last().at(0).toInt()),
                 QStringLiteral("records: 2 waiting for the lab database"));
        QVERIFY(spy.last().at(1).toString().contains(QLatin1String("cannot be reached")));
        QVERIFY(resumed);
        sync.nudge();
        QVERIFY(QTest::qWaitFor([&] { return !spy.isEmpty() && spy.last().at(0).toInt() == 0; }, 10000));
        QCOMPARE(ownerRows(QStringLiteral("SELECT count(*) FROM events")), QStringList{"2"});
    }

    // The bench keeps its file whatever the lab database says, and waits to send it.
    void sync_unreachable_clearMessageLocalKept_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int port = serverUrl().port();
        QTest::newRow("wrong password") << urlFor("bench9", "%1") << int(LabFailure::Refused)
                                        << "refused the password: check the password file";
        QTest::newRow("no password") << urlFor("nobody_here", "%1") << int(LabFailure::Refused)
                                     << "refused the password";
        QTest::newRow("unknown host")
            << urlFor("bench1", "%1", "no-such-host.invalid") << int(LabFailure::Unreachable)
            << "host \"no-such-host.invalid\" is unknown";
        QTest::newRow("nothing listening")
            << QStringLiteral("postgresql://bench1@127.0.0.1:%1/%2").arg(port == 1 ? 2 : 1).arg("%1")
            << int(LabFailure::Unreachable) << "cannot be reached";
        QTest::newRow("password in the URL, not used")
            << urlFor("bench9:bench9-secret", "%1") << int(LabFailure::Refused) << "bench9@";
    }

    void sync_unreachable_clearMessageLocalKept()
    {
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QTemporaryDir folder;
        CalibrationRecord record(folder.path());
        QVERIFY(record.append(writeEvent(QStringLiteral("S1"), 1)));
        JournalUploader uploader(record.filePath(), LabTarget::parse(url.arg(m_database)));
        const JournalUploader::Result result = uploader.sync();
        QCOMPARE(int(result.failure.kind), kind);
        QVERIFY2(result.failure.message.contains(message), qPrintable(result.failure.message));
        QVERIFY2(!result.failure.message.contains(QLatin1String("secret")),
                 qPrintable(result.failure.message));
        QVERIFY(record.append(writeEvent(QStringLiteral("S1"), 2)));
        QCOMPARE(uploader.waiting(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLabStore)
#include "tst_labstore.moc"
