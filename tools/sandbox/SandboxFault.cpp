/*
 * Describes injected HTTP faults and converts them to and from JSON, and offers a fixed set of
 * ready-made ones. The kindNames table is the one mapping between each Kind and its wire name, and
 * it is used in both directions. fromJson validates every numeric member against a range through
 * boundedInteger, then writes the results into a default-constructed SandboxFault. toJson writes
 * only the members that matter for the fault's kind. catalogue builds named presets that differ
 * only in kind, status, a one-second Retry-After and a faster trickle.
 */
#include "SandboxFault.h"

#include <array>

namespace {

// One row of the name table. Both lookups scan it linearly, so each kind and each name must appear
// once.
struct KindName
{
    SandboxFault::Kind kind;
    const char* name;
};

// Kind::None is spelled "latency" on the wire, because such a fault only adds delay. kindName and
// fromJson both use this spelling.
constexpr std::array<KindName, 10> kindNames{{
    {SandboxFault::Kind::None, "latency"},
    {SandboxFault::Kind::Status, "status"},
    {SandboxFault::Kind::Body, "body"},
    {SandboxFault::Kind::Malformed, "malformed"},
    {SandboxFault::Kind::Truncated, "truncated"},
    {SandboxFault::Kind::Stall, "stall"},
    {SandboxFault::Kind::Reset, "reset"},
    {SandboxFault::Kind::Trickle, "trickle"},
    {SandboxFault::Kind::Redirect, "redirect"},
    {SandboxFault::Kind::Huge, "huge"},
}};

// An integer member within [low, high], the fallback when absent; nothing when present but wrong.
std::optional<qint64> boundedInteger(const QJsonObject& object, const QString& key, qint64 fallback, qint64 low,
                                     qint64 high, QString* error)
{
    // An absent member gives the fallback. A member that is present but null or a string fails
    // validation below.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    // A non-number becomes -1.0 here, but it is rejected by the isDouble test anyway.
    const double number = value.toDouble(-1.0);
    // The round trip through qint64 rejects fractions. For example, 1.5 becomes 1, and 1.0 != 1.5.
    // The bounds are compared as doubles.
    if (!value.isDouble() || number != double(qint64(number)) || number < double(low) || number > double(high)) {
        *error = QStringLiteral("\"%1\" must be an integer from %2 to %3").arg(key).arg(low).arg(high);
        return std::nullopt;
    }
    return qint64(number);
}

} // namespace

// Returns an empty string for a kind missing from the table.
QString SandboxFault::kindName(Kind kind)
{
    for (const KindName& entry : kindNames) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// Returns a fully checked fault, or nullopt with *error set. error must be non-null, because every
// failure path writes through it.
std::optional<SandboxFault> SandboxFault::fromJson(const QJsonObject& object, QString* error)
{
    SandboxFault fault;
    // A missing or non-string "kind" reads as an empty string, which matches no name.
    const QString kind = object.value(QStringLiteral("kind")).toString();
    bool known = false;
    for (const KindName& entry : kindNames) {
        if (kind == QLatin1String(entry.name)) {
            fault.kind = entry.kind;
            known = true;
        }
    }
    // The error message lists every accepted name in table order.
    if (!known) {
        QStringList names;
        for (const KindName& entry : kindNames)
            names << QString::fromLatin1(entry.name);
        *error = QStringLiteral("\"kind\" must be one of: ") + names.join(QStringLiteral(", "));
        return std::nullopt;
    }
    // All seven members are parsed before any is checked. When several are wrong, *error holds the
    // message of the last failing one in this order.
    const auto status = boundedInteger(object, QStringLiteral("status"), 0, 0, 599, error);
    const auto latency = boundedInteger(object, QStringLiteral("latencyMs"), 0, 0, 600000, error);
    const auto retryAfter = boundedInteger(object, QStringLiteral("retryAfter"), 30, 0, 86400, error);
    const auto times = boundedInteger(object, QStringLiteral("times"), -1, -1, 1000000, error);
    const auto trickleBytes = boundedInteger(object, QStringLiteral("trickleBytes"), 1, 1, 1 << 20, error);
    const auto interval = boundedInteger(object, QStringLiteral("trickleIntervalMs"), 50, 1, 60000, error);
    // "bytes" defaults to the struct's own default hugeBytes.
    const auto bytes = boundedInteger(object, QStringLiteral("bytes"), fault.hugeBytes, 0, 1LL << 40, error);
    if (!status || !latency || !retryAfter || !times || !trickleBytes || !interval || !bytes)
        return std::nullopt;
    // Zero passes the range check above, but it is rejected here. Only -1 (until cleared) or a
    // positive count is accepted.
    if (*times == 0) {
        *error = QStringLiteral("\"times\" is -1 (until cleared) or a count from 1");
        return std::nullopt;
    }
    // Only a Status fault needs a real HTTP status. Other kinds keep 0, which toJson then omits.
    if (fault.kind == Kind::Status && (*status < 100)) {
        *error = QStringLiteral("a \"status\" fault needs a \"status\" from 100 to 599");
        return std::nullopt;
    }
    fault.status = int(*status);
    fault.latencyMs = int(*latency);
    fault.retryAfterSeconds = int(*retryAfter);
    fault.times = int(*times);
    fault.trickleBytes = int(*trickleBytes);
    fault.trickleIntervalMs = int(*interval);
    fault.hugeBytes = *bytes;
    fault.body = object.value(QStringLiteral("body")).toString().toUtf8();
    // The method is upper-cased, so "get" matches GET requests. A missing method gives an empty
    // value, which means any method.
    fault.method = object.value(QStringLiteral("method")).toString().toUpper().toLatin1();
    // Without "location", the struct's default origin is kept.
    if (object.contains(QStringLiteral("location")))
        fault.location = object.value(QStringLiteral("location")).toString();
    return fault;
}

// "kind", "latencyMs" and "times" are always written. Kind-specific members are written only for
// the matching kind, and status only when it is nonzero.
QJsonObject SandboxFault::toJson() const
{
    QJsonObject object{{QStringLiteral("kind"), kindName(kind)},
                       {QStringLiteral("latencyMs"), latencyMs},
                       {QStringLiteral("times"), times}};
    if (!method.isEmpty())
        object.insert(QStringLiteral("method"), QString::fromLatin1(method));
    if (status)
        object.insert(QStringLiteral("status"), status);
    if (kind == Kind::Status)
        object.insert(QStringLiteral("retryAfter"), retryAfterSeconds);
    if (kind == Kind::Body)
        object.insert(QStringLiteral("body"), QString::fromUtf8(body));
    if (kind == Kind::Trickle) {
        object.insert(QStringLiteral("trickleBytes"), trickleBytes);
        object.insert(QStringLiteral("trickleIntervalMs"), trickleIntervalMs);
    }
    if (kind == Kind::Redirect)
        object.insert(QStringLiteral("location"), location);
    if (kind == Kind::Huge)
        object.insert(QStringLiteral("bytes"), hugeBytes);
    return object;
}

// Every preset gets a one-second Retry-After, so 429 and 503 presets ask clients to wait only one
// second.
QList<std::pair<QString, SandboxFault>> SandboxFault::catalogue()
{
    const auto make = [](Kind kind, int status = 0) {
        SandboxFault fault;
        fault.kind = kind;
        fault.status = status;
        fault.retryAfterSeconds = 1;
        return fault;
    };
    SandboxFault trickle = make(Kind::Trickle);
    // The trickle preset sends one byte every 20 ms instead of the default 50 ms.
    trickle.trickleIntervalMs = 20;
    return {
        {QStringLiteral("stall"), make(Kind::Stall)},       {QStringLiteral("trickle"), trickle},
        {QStringLiteral("reset"), make(Kind::Reset)},       {QStringLiteral("truncated"), make(Kind::Truncated)},
        {QStringLiteral("401"), make(Kind::Status, 401)},   {QStringLiteral("403"), make(Kind::Status, 403)},
        {QStringLiteral("404"), make(Kind::Status, 404)},   {QStringLiteral("429"), make(Kind::Status, 429)},
        {QStringLiteral("503"), make(Kind::Status, 503)},   {QStringLiteral("malformed"), make(Kind::Malformed)},
        {QStringLiteral("redirect"), make(Kind::Redirect)}, {QStringLiteral("huge"), make(Kind::Huge)},
    };
}
