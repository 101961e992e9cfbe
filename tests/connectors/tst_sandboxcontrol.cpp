#include "TestSupport.h"

#include "connectors/HttpClient.h"
#include "model/ServiceEndpoints.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray retryAfter;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

QByteArray body(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One request, waited for; status 0 when none came back.
Answer call(QNetworkAccessManager& manager, const QByteArray& method, const QString& url, const QByteArray& body = {},
            const QByteArray& authorization = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Answer answer;
    if (reply->isFinished() || finished.wait(10000)) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.retryAfter = reply->rawHeader("Retry-After");
    }
    reply->deleteLater();
    return answer;
}

} // namespace

// `velm-sandbox --control`: the control endpoint, driven over HTTP as a person reproducing a
// report would drive it.
class TestSandboxControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestEnvironment(); }

    void setsFaultsAndReadsTheLog()
    {
        QProcess sandbox;
        sandbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sandbox.start(QStringLiteral(VELM_SANDBOX_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--control")});
        QByteArray announced;
        QTRY_VERIFY_WITH_TIMEOUT((announced += sandbox.readAllStandardOutput()).contains("Ready.") ||
                                     sandbox.state() == QProcess::NotRunning,
                                 30000);
        const std::optional<ServiceEndpoints> endpoints = ServiceEndpoints::fromAnnouncement(announced);
        QVERIFY(endpoints);
        QString control;
        for (const QByteArray& line : announced.split('\n')) {
            if (line.startsWith("Control URL: "))
                control = QString::fromUtf8(line.mid(13).trimmed());
        }
        QVERIFY2(control.startsWith(QLatin1String("http://127.0.0.1:")), qPrintable(control));
        QVERIFY(control != endpoints->jenkinsBaseUrl.section(QLatin1Char('/'), 0, 2));

        QNetworkAccessManager manager;
        const QString root = endpoints->jenkinsBaseUrl + QStringLiteral("/api/json");
        const QByteArray authorization =
            HttpClient::authorizationHeader(endpoints->jenkinsUser, endpoints->jenkinsApiToken);

        // A wrong fault is refused with the reason, and nothing is set.
        const Answer refused = call(manager, "POST", control + QStringLiteral("/faults"),
                                    body({{QStringLiteral("path"), QStringLiteral("^/jenkins/api/json$")},
                                          {QStringLiteral("kind"), QStringLiteral("slow")}}));
        QCOMPARE(refused.status, 400);
        QVERIFY2(refused.json().value(QStringLiteral("error")).toString().contains(QLatin1String("stall")),
                 refused.body.constData());
        const QByteArray badPattern =
            body({{QStringLiteral("path"), QStringLiteral("(")}, {QStringLiteral("kind"), QStringLiteral("stall")}});
        QCOMPARE(call(manager, "POST", control + QStringLiteral("/faults"), badPattern).status, 400);
        QCOMPARE(call(manager, "GET", root, {}, authorization).status, 200);

        // A 429 for one request, then the service as usual.
        const Answer set = call(manager, "POST", control + QStringLiteral("/faults"),
                                body({{QStringLiteral("path"), QStringLiteral("^/jenkins/api/json$")},
                                      {QStringLiteral("kind"), QStringLiteral("status")},
                                      {QStringLiteral("status"), 429},
                                      {QStringLiteral("retryAfter"), 7},
                                      {QStringLiteral("method"), QStringLiteral("get")},
                                      {QStringLiteral("times"), 1}}));
        QCOMPARE(set.status, 201);
        const QJsonArray faults =
            call(manager, "GET", control + QStringLiteral("/faults")).json().value(QStringLiteral("faults")).toArray();
        QCOMPARE(faults.size(), 1);
        QCOMPARE(faults.first().toObject().value(QStringLiteral("path")).toString(),
                 QStringLiteral("^/jenkins/api/json$"));
        QCOMPARE(faults.first().toObject().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        const Answer limited = call(manager, "GET", root + QStringLiteral("?tree=jobs"), {}, authorization);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.retryAfter, QByteArray("7"));
        QCOMPARE(call(manager, "GET", root, {}, authorization).status, 200);

        // A stall until cleared: nothing comes back while it is set.
        QCOMPARE(call(manager, "POST", control + QStringLiteral("/faults"),
                      body({{QStringLiteral("path"), QStringLiteral("^/jenkins/api/json$")},
                            {QStringLiteral("kind"), QStringLiteral("stall")}}))
                     .status,
                 201);
        QNetworkRequest stalledRequest{QUrl(root)};
        stalledRequest.setRawHeader("Authorization", authorization);
        QNetworkReply* stalled = manager.get(stalledRequest);
        QTest::qWait(300);
        QVERIFY(!stalled->isFinished());
        stalled->abort();
        stalled->deleteLater();
        const Answer cleared = call(manager, "DELETE", control + QStringLiteral("/faults"));
        QCOMPARE(cleared.status, 200);
        QVERIFY(cleared.json().value(QStringLiteral("faults")).toArray().isEmpty());
        QCOMPARE(call(manager, "GET", root, {}, authorization).status, 200);

        // The log: method, path, query, body and time of every request, filtered by path.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString commentUrl = endpoints->jiraBaseUrl + QStringLiteral("/rest/api/3/issue/TBHS-341/comment");
        call(manager, "POST", commentUrl, "{\"body\": \"probe\"}",
             HttpClient::authorizationHeader(endpoints->jiraEmail, endpoints->jiraApiToken));
        const Answer log = call(manager, "GET", control + QStringLiteral("/requests?path=%5E/jira/"));
        QCOMPARE(log.status, 200);
        const QJsonArray requests = log.json().value(QStringLiteral("requests")).toArray();
        QCOMPARE(requests.size(), 1);
        const QJsonObject comment = requests.first().toObject();
        QCOMPARE(comment.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(comment.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/jira/rest/api/3/issue/TBHS-341/comment"));
        QCOMPARE(comment.value(QStringLiteral("body")).toString(), QStringLiteral("{\"body\": \"probe\"}"));
        const QDateTime time =
            QDateTime::fromString(comment.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid() && time.toMSecsSinceEpoch() >= before - 1000);
        const QJsonArray jenkins = call(manager, "GET", control + QStringLiteral("/requests?path=%5E/jenkins/"))
                                       .json()
                                       .value(QStringLiteral("requests"))
                                       .toArray();
        QCOMPARE(jenkins.size(), 5);
        QCOMPARE(jenkins.at(1).toObject().value(QStringLiteral("query")).toString(), QStringLiteral("tree=jobs"));
        QCOMPARE(call(manager, "DELETE", control + QStringLiteral("/requests")).status, 200);
        QVERIFY(call(manager, "GET", control + QStringLiteral("/requests"))
                    .json()
                    .value(QStringLiteral("requests"))
                    .toArray()
                    .isEmpty());

        sandbox.kill();
        sandbox.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestSandboxControl)
#include "tst_sandboxcontrol.moc"
