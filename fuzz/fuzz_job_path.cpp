// Building a Jenkins job URL from a job path: any path gives nothing or an address below the
// server's, with no segment that climbs out of it.
#include "FuzzSupport.h"
#include "connectors/HttpClient.h"
#include "connectors/NativeJenkinsService.h"
#include "store/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    static const QString base = QStringLiteral("https://ci.example.test/jenkins/");
    SettingsStore::shared().setJenkinsBaseUrl(base);
    const QString path = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const std::optional<QString> relative = NativeJenkinsService::buildJobPathUrl(path);
    if (!relative || relative->isEmpty())
        return 0;
    // "job/<segment>" pairs only, each segment one encoded piece that names no directory.
    const QStringList pieces = relative->split(QLatin1Char('/'));
    if (pieces.size() % 2 != 0)
        FuzzSupport::fail("a job path gave an odd number of URL pieces");
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        const QString& segment = pieces.at(i + 1);
        if (pieces.at(i) != QLatin1String("job") || segment.isEmpty() || segment == QLatin1String(".") ||
            segment == QLatin1String("..") || segment.contains(QLatin1Char('?')) || segment.contains(QLatin1Char('#')))
            FuzzSupport::fail("a job path gave a URL piece that is not one plain segment");
    }
    const std::optional<QUrl> parsed = HttpClient::parseUrl(base + *relative);
    if (!parsed)
        FuzzSupport::fail("a job URL does not parse");
    if (parsed->host() != QLatin1String("ci.example.test") || parsed->hasQuery() || parsed->hasFragment())
        FuzzSupport::fail("a job path changed the host, the query or the fragment");
    return 0;
}
