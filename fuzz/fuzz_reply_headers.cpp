// The reply headers that steer a connector: Retry-After, a redirect's Location and the queue
// item a trigger's Location names.
#include "FuzzSupport.h"
#include "connectors/NativeJenkinsService.h"
#include "connectors/ReplyHeaders.h"

#include <QTimeZone>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray value = FuzzSupport::bytes(data, size);
    static const QDateTime now(QDate(2026, 12, 13), QTime(9, 30), QTimeZone::utc());
    if (const auto wait = ReplyHeaders::retryAfter(value, now); wait && (wait->count() < 0 || wait->count() > 86400000))
        FuzzSupport::fail("Retry-After gave a wait outside 0 s ... 1 day");

    static const QUrl request(QStringLiteral("https://user:secret@ci.example.test/jenkins/job/a/build"));
    const QString target = ReplyHeaders::redirectTarget(request, value);
    if (target.contains(QLatin1String("secret")) && !value.contains("secret"))
        FuzzSupport::fail("a redirect target shows the request's user info");

    const std::optional<QString> queueId = NativeJenkinsService::queueIdFromLocation(QString::fromUtf8(value));
    if (queueId && (queueId->isEmpty() || !std::all_of(queueId->begin(), queueId->end(), [](QChar c) {
                        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                    })))
        FuzzSupport::fail("a queue id that is not a number");
    return 0;
}
