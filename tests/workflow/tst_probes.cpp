/*
 * Drives HealthProbe and LiveProbe against a local ProbeServer and checks their verdicts, error
 * texts, timings and the shape of the bodies they return. init gives each test a new server, so
 * its request log holds only that test's requests, and cleanup drops it again. Every probe
 * coroutine is run to its end through awaitTask before the result and the server's log are
 * compared. The helpers shownText and formatBody are checked on data rows alone, with no server.
 */
#include "ProbeServer.h"
#include "TestSupport.h"
#include "WarningGuard.h"
#include "pipeline/HealthProbe.h"
#include "pipeline/ProbeTransport.h"
#include "workflow/LiveProbe.h"

#include <QTest>

using namespace std::chrono_literals;

// Each slot is a Qt Test function; a slot ending in _data supplies the rows for the slot of the
// same name without the suffix, which reads them back with QFETCH.
class TestProbes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }
    // Runs before every test function: unexpected warnings fail the test, and a new server
    // replaces the old one, which the requests().size() == 1 and isEmpty() checks below rely on.
    void init()
    {
        failOnUnexpectedWarnings();
        m_server = std::make_unique<ProbeServer>();
    }
    void cleanup() { m_server.reset(); }

    void healthProbeVerdict_data();
    void healthProbeVerdict();
    void healthProbeRefusesWithoutRequest_data();
    void healthProbeRefusesWithoutRequest();
    void healthProbeTimesOut();

    void liveProbeReply_data();
    void liveProbeReply();
    void liveProbeSendsTrimmedUrlWithUserAgent();
    void liveProbeHeadHasNoBody();
    void liveProbeTimesOutOnStalledServer();
    void liveProbeDeadlineStopsTricklingServer();
    void liveProbeCapsLargeBody();

    void shownText_data();
    void shownText();
    void formatBody_data();
    void formatBody();

private:
    // Rebuilt for each test; url(path) gives addresses on it and requests() lists what it
    // received.
    std::unique_ptr<ProbeServer> m_server;
};

void TestProbes::healthProbeVerdict_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("healthy");
    // The rows expect every code from 200 to 399 to count as healthy and 404 and 500 not. The 302
    // row also shows the redirect is reported under its own code rather than followed.
    QTest::newRow("200") << "/status/200" << true;
    QTest::newRow("204") << "/status/204" << true;
    QTest::newRow("302 not followed") << "/status/302" << true;
    QTest::newRow("399") << "/status/399" << true;
    QTest::newRow("404") << "/status/404" << false;
    QTest::newRow("500") << "/status/500" << false;
}

void TestProbes::healthProbeVerdict()
{
    QFETCH(QString, path);
    QFETCH(bool, healthy);
    const auto result = awaitTask(HealthProbe::probe(m_server->url(path).toString()));
    QVERIFY(result);
    QCOMPARE(result->healthy, healthy);
    // The expected code comes from the path: "/status/" is 8 characters, so "/status/404".mid(8)
    // is "404" and toInt() gives 404.
    QCOMPARE(result->statusCode, std::optional<int>(path.mid(8).toInt()));
    // Exactly one GET reached the server, so no second request was made, not even for the 302.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
}

void TestProbes::healthProbeRefusesWithoutRequest_data()
{
    QTest::addColumn<QString>("url");
    // Each row must be turned down before any connection is made: empty text, text with no scheme,
    // non-HTTP schemes, a URL with no host, and an address with a leading space, which HealthProbe
    // does not trim even though LiveProbe does.
    QTest::newRow("empty") << QString();
    QTest::newRow("not a url") << QStringLiteral("health check");
    QTest::newRow("file scheme") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("qrc scheme") << QStringLiteral("qrc:/icons/a.svg");
    QTest::newRow("no host") << QStringLiteral("http:/health");
    QTest::newRow("untrimmed") << QStringLiteral(" http://127.0.0.1:1/status/200");
}

void TestProbes::healthProbeRefusesWithoutRequest()
{
    QFETCH(QString, url);
    const auto result = awaitTask(HealthProbe::probe(url));
    QVERIFY(result);
    QVERIFY(!result->healthy);
    QVERIFY(!result->statusCode);
    QVERIFY(m_server->requests().isEmpty());
}

void TestProbes::healthProbeTimesOut()
{
    // The /stall path makes the probe run into the 150 ms timeout passed as the second argument.
    const auto result = awaitTask(HealthProbe::probe(m_server->url(QStringLiteral("/stall")).toString(), 150ms));
    QVERIFY(result);
    QVERIFY(!result->healthy);
    QCOMPARE(result->errorText, ProbeTransport::timeoutText());
    // 140 leaves 10 ms of slack below the 150 ms timeout.
    QVERIFY(result->latencyMs >= 140);
}

void TestProbes::liveProbeReply_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // The expected bodies show formatBody at work: compact JSON comes back indented by four
    // spaces, a bare scalar stays as it is, and text passes through unchanged.
    QTest::newRow("json re-indented") << "/json"
                                      << "GET" << 200
                                      << "{\n    \"checks\": [\n        1,\n        2\n    ],\n    \"ok\": true,\n"
                                         "    \"service\": \"hr\"\n}";
    QTest::newRow("json scalar") << "/scalar"
                                 << "GET" << 200 << "42";
    QTest::newRow("text") << "/text"
                          << "POST" << 200 << QStringLiteral("plain words ✓");
    // A binary reply is replaced by a note giving its size; the 3xx and 4xx rows have no content,
    // so their body is empty and they are not treated as errors.
    QTest::newRow("binary") << "/binary"
                            << "GET" << 200 << "Response received (3 bytes)";
    QTest::newRow("301 kept") << "/status/301"
                              << "GET" << 301 << "";
    QTest::newRow("404") << "/status/404"
                         << "GET" << 404 << "";
}

void TestProbes::liveProbeReply()
{
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QString, body);
    const auto result = awaitTask(LiveProbe::send(m_server->url(path).toString(), method));
    QVERIFY(result);
    QVERIFY(!result->error);
    QCOMPARE(result->statusCode, std::optional<int>(status));
    QCOMPARE(result->body, body);
    QVERIFY(result->latencyMs);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().method, method.toLatin1());
}

void TestProbes::liveProbeSendsTrimmedUrlWithUserAgent()
{
    // Spaces before the address and a space and newline after it must be stripped, since the
    // request path that reaches the server is exactly "/status/200".
    const QString url =
        QStringLiteral("  ") + m_server->url(QStringLiteral("/status/200")).toString() + QStringLiteral(" \n");
    const auto result = awaitTask(LiveProbe::send(url, QStringLiteral("GET")));
    QVERIFY(result);
    QCOMPARE(result->statusCode, std::optional<int>(200));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path, QByteArray("/status/200"));
    QCOMPARE(m_server->requests().first().userAgent, QByteArray("Velm-NativeProbe/1.0"));
}

void TestProbes::liveProbeHeadHasNoBody()
{
    const auto result =
        awaitTask(LiveProbe::send(m_server->url(QStringLiteral("/json")).toString(), QStringLiteral("HEAD")));
    QVERIFY(result);
    QCOMPARE(result->statusCode, std::optional<int>(200));
    QVERIFY(result->body.isEmpty());
    // A HEAD request to a path that has a JSON body reports zero received bytes and no text.
    QCOMPARE(result->receivedBytes, 0);
    QCOMPARE(m_server->requests().first().method, QByteArray("HEAD"));
}

void TestProbes::liveProbeTimesOutOnStalledServer()
{
    const auto result =
        awaitTask(LiveProbe::send(m_server->url(QStringLiteral("/stall")).toString(), QStringLiteral("GET"), 200ms));
    QVERIFY(result);
    QCOMPARE(result->error, std::optional<QString>(ProbeTransport::timeoutText()));
    QVERIFY(!result->statusCode);
    QVERIFY(result->body.isEmpty());
    QVERIFY(result->latencyMs);
    // With a 200 ms timeout the latency must land between 180 (20 ms of slack) and 2000; the value
    // is printed if the check fails.
    QVERIFY2(*result->latencyMs >= 180 && *result->latencyMs < 2000, qPrintable(QString::number(*result->latencyMs)));
}

void TestProbes::liveProbeDeadlineStopsTricklingServer()
{
    // Bytes keep arriving, so only the overall deadline (three times the timeout) ends it.
    const auto result =
        awaitTask(LiveProbe::send(m_server->url(QStringLiteral("/trickle")).toString(), QStringLiteral("GET"), 150ms));
    QVERIFY(result);
    QCOMPARE(result->error, std::optional<QString>(ProbeTransport::timeoutText()));
    QVERIFY(result->latencyMs);
    // Three times the 150 ms timeout is 450 ms; 440 leaves 10 ms of slack and 3000 catches a probe
    // that never stops.
    QVERIFY2(*result->latencyMs >= 440 && *result->latencyMs < 3000, qPrintable(QString::number(*result->latencyMs)));
}

void TestProbes::liveProbeCapsLargeBody()
{
    const auto result =
        awaitTask(LiveProbe::send(m_server->url(QStringLiteral("/big")).toString(), QStringLiteral("GET")));
    QVERIFY(result);
    QCOMPARE(result->statusCode, std::optional<int>(200));
    QVERIFY(result->truncated);
    // receivedBytes counts the whole reply, while body and keptBytes stop at KeptBodyBytes;
    // truncated marks the difference.
    QCOMPARE(result->receivedBytes, ProbeServer::bigSize);
    QCOMPARE(result->body.size(), LiveProbe::KeptBodyBytes);
    QCOMPARE(result->keptBytes, LiveProbe::KeptBodyBytes);
}

void TestProbes::shownText_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    // 1000 characters is the longest line shownText leaves unbroken, as the next rows show.
    const QString thousand(1000, QLatin1Char('a'));
    QTest::newRow("short lines stay") << "a\nb"
                                      << "a\nb";
    QTest::newRow("exactly one line") << thousand << thousand;
    // A 1001st character goes onto a new line: a break is inserted right after character 1000.
    QTest::newRow("one past") << thousand + QStringLiteral("b") << thousand + QStringLiteral("\nb");
    // The count starts again after an existing newline, so the second run of 1000 stays whole and
    // only "cc" wraps.
    QTest::newRow("count restarts after a break")
        << thousand + QStringLiteral("\n") + thousand + QStringLiteral("cc")
        << thousand + QStringLiteral("\n") + thousand + QStringLiteral("\ncc");
    // A character outside the basic plane is never split between two lines.
    const QString emoji = QStringLiteral("😀");
    // 999 letters plus the two UTF-16 code units of the emoji make 1001 units. The break goes
    // after the pair, so that line runs one unit over 1000 rather than cutting the pair.
    QTest::newRow("surrogate pair kept whole") << QString(999, QLatin1Char('a')) + emoji + QStringLiteral("z")
                                               << QString(999, QLatin1Char('a')) + emoji + QStringLiteral("\nz");
}

void TestProbes::shownText()
{
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QCOMPARE(LiveProbe::shownText(body), shown);
}

void TestProbes::formatBody_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("expected");
    // An array is pretty-printed, a lone string stays as it is, null loses its surrounding spaces,
    // and "1,2", which is not one JSON value, is kept verbatim.
    QTest::newRow("array") << QByteArray("[1,2]") << false << "[\n    1,\n    2\n]";
    QTest::newRow("string") << QByteArray("\"up\"") << false << "\"up\"";
    QTest::newRow("null") << QByteArray(" null ") << false << "null";
    QTest::newRow("two values") << QByteArray("1,2") << false << "1,2";
    // The row name says these bytes are not valid UTF-8; such a reply is described by its size
    // instead of being shown.
    QTest::newRow("invalid utf8") << QByteArray("\xc3\x28", 2) << false << "Response received (2 bytes)";
    // With truncated set, bytes cut off partway through a character are dropped and the complete
    // prefix "ab" is kept.
    QTest::newRow("cut inside a character") << QByteArray("ab\xe2\x9c", 4) << true << "ab";
}

void TestProbes::formatBody()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, truncated);
    QFETCH(QString, expected);
    QCOMPARE(LiveProbe::formatBody(data, data.size(), truncated), expected);
}

QTEST_GUILESS_MAIN(TestProbes)
#include "tst_probes.moc"
