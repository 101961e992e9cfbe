#include "connectors/ServiceError.h"

#include <QTest>

// The service's own reason read from an error answer's body, one line, for every service.
class TestServiceError : public QObject
{
    Q_OBJECT

private slots:
    void serviceMessage_data();
    void serviceMessage();
    void longMessageIsCutToOneLine();
    void httpStatusTextCarriesTheMessage();
};

void TestServiceError::serviceMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // empty: the body says nothing to show

    QTest::newRow("Jira errorMessages")
        << 400 << "Bad Request"
        << QByteArray(R"({"errorMessages":["Transition id '99' is not valid for this issue."],"errors":{}})")
        << "Transition id '99' is not valid for this issue.";
    QTest::newRow("Jira errors map")
        << 400 << "Bad Request"
        << QByteArray(R"({"errorMessages":[],"errors":{"resolution":"Field 'resolution' is required"}})")
        << "Field 'resolution' is required";
    QTest::newRow("Jira both, messages first")
        << 400 << "Bad Request"
        << QByteArray(R"({"errorMessages":["INVALID_INPUT"],"errors":{"comment":"Comment body is not valid!"},)"
                      R"("status":400})")
        << "INVALID_INPUT; Comment body is not valid!";
    QTest::newRow("Jira plain message") << 401 << "Unauthorized"
                                        << QByteArray(R"({"message":"Client must be authenticated to access this )"
                                                      R"(resource.","status-code":401})")
                                        << "Client must be authenticated to access this resource.";
    QTest::newRow("Bitbucket error.message")
        << 400 << "Bad Request"
        << QByteArray(R"({"type":"error","error":{"fields":{"url":["Enter a valid URL."]},)"
                      R"("message":"url: Enter a valid URL.","detail":"more"}})")
        << "url: Enter a valid URL.";
    QTest::newRow("Jenkins page with a title")
        << 409 << "Conflict"
        << QByteArray("<html><head><title>Error 409 deploy &amp; release is not buildable</title></head>"
                      "<body><h2>HTTP ERROR 409 deploy &amp; release is not buildable</h2>"
                      "<pre>java.io.IOException: deploy is not buildable\n\tat hudson.model.Job.x(Job.java:1)</pre>"
                      "</body></html>")
        << "deploy & release is not buildable";
    QTest::newRow("Jenkins page with only a heading")
        << 409 << "Conflict"
        << QByteArray("<html><head><title>Error 409</title></head><body><h2>tools/cleanup is not buildable</h2>"
                      "</body></html>")
        << "tools/cleanup is not buildable";
    QTest::newRow("Jenkins oops page")
        << 500 << "Server Error"
        << QByteArray("<!DOCTYPE html><html><head><title>Jenkins [Jenkins]</title></head><body><h1>Oops!</h1>"
                      "<h2>A problem occurred while processing the request</h2><pre>java.lang.NullPointerException\n"
                      "\tat hudson.model.Job.getBuild(Job.java:1)</pre></body></html>")
        << "A problem occurred while processing the request";
    QTest::newRow("proxy page naming the status only")
        << 502 << "Bad Gateway"
        << QByteArray("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
                      "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n")
        << "";
    QTest::newRow("page without title or heading")
        << 403 << "Forbidden"
        << QByteArray("<html><head><meta http-equiv='refresh' content='1;url=/login'/></head><body>"
                      "Authentication required<!-- You are authenticated as: anonymous --></body></html>")
        << "";
    QTest::newRow("page that only repeats the status")
        << 404 << "Not Found"
        << QByteArray("<html><head><title>Error 404 Not Found</title></head><body><h2>HTTP ERROR 404 Not Found</h2>"
                      "</body></html>")
        << "";
    QTest::newRow("JSON without a message")
        << 500 << "Internal Server Error" << QByteArray(R"({"status":"DOWN","checks":{"db":"timeout"}})") << "";
    QTest::newRow("Jira errors that are empty")
        << 400 << "Bad Request" << QByteArray(R"({"errorMessages":[],"errors":{}})") << "";
    QTest::newRow("plain text stack trace")
        << 500 << "Internal Server Error" << QByteArray("java.lang.NullPointerException\n\tat a.b.C.d(C.java:1)\n")
        << "";
    QTest::newRow("message with newlines")
        << 400 << "Bad Request"
        << QByteArray(R"({"errorMessages":["\n  Error in the JQL Query:\r\n\tExpecting ')'.\n"],"errors":{}})")
        << "Error in the JQL Query: …";
    QTest::newRow("message over a stack trace")
        << 500 << "Internal Server Error"
        << QByteArray(
               R"json({"errorMessages":["java.lang.IllegalStateException: boom\n\tat com.x.Y.z(Y.java:9)"]})json")
        << "java.lang.IllegalStateException: boom …";
    QTest::newRow("empty body") << 502 << "Bad Gateway" << QByteArray() << "";
}

void TestServiceError::serviceMessage()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QString message = ServiceError::serviceMessage(body, status, reason);
    QCOMPARE(message, expected);
    QVERIFY(!message.contains(QLatin1Char('<')));
    QVERIFY(!message.contains(QLatin1Char('\n')));
}

// A 2 KB message stays one line of the usual length; a secret the request carried never shows,
// not even in part where the cut falls inside it.
void TestServiceError::longMessageIsCutToOneLine()
{
    const QString secret = QStringLiteral("ATATT3xFfGF0secretTokenValue42");
    const QString longText = QStringLiteral("word ").repeated(400).trimmed();
    const QByteArray body =
        QByteArrayLiteral(R"({"type":"error","error":{"message":")") + longText.toUtf8() + QByteArrayLiteral(R"("}})");
    QCOMPARE(body.size() > 2000, true);
    const QString cut = ServiceError::serviceMessage(body, 400, QStringLiteral("Bad Request"));
    QCOMPARE(cut.size(), ServiceError::messageMaxLength);
    QVERIFY(cut.endsWith(QStringLiteral("…")));
    QVERIFY(longText.startsWith(cut.chopped(1)));

    const QString echoed = QStringLiteral("x").repeated(180) + QStringLiteral(" token ") + secret +
                           QStringLiteral(" and Authorization: Basic dXNlcjpvdGhlcnNlY3JldA== rejected");
    const QByteArray echoBody =
        QByteArrayLiteral(R"({"errorMessages":[")") + echoed.toUtf8() + QByteArrayLiteral(R"("]})");
    const QString shown = ServiceError::serviceMessage(echoBody, 401, QStringLiteral("Unauthorized"), {secret});
    QVERIFY2(!shown.isEmpty(), "the message is kept, only the secret masked");
    QVERIFY2(!shown.contains(secret.left(6)), qPrintable(shown));
    const QString whole = ServiceError::serviceMessage(QByteArray(echoBody).replace(QByteArray(180, 'x'), "short"), 401,
                                                       QStringLiteral("Unauthorized"), {secret});
    QVERIFY2(!whole.contains(secret) && whole.contains(QStringLiteral("token •••")), qPrintable(whole));
    QVERIFY2(!whole.contains(QStringLiteral("dXNlcjpvdGhlcnNlY3JldA")), qPrintable(whole));
}

void TestServiceError::httpStatusTextCarriesTheMessage()
{
    const ServiceError refused = ServiceError::httpStatus(
        400, QStringLiteral("Bad Request"), QStringLiteral("Transition id '99' is not valid for this issue."));
    QCOMPARE(refused.text, QStringLiteral("HTTP 400 Bad Request: Transition id '99' is not valid for this issue."));
    QCOMPARE(refused.message, QStringLiteral("Transition id '99' is not valid for this issue."));
    QCOMPARE(ServiceError::httpStatus(503, QStringLiteral("Service Unavailable")).text,
             QStringLiteral("HTTP 503 Service Unavailable"));
}

QTEST_GUILESS_MAIN(TestServiceError)
#include "tst_serviceerror.moc"
