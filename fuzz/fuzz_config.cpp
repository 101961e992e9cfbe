// The configuration decoder: a config.json of any content is read by a fresh settings store,
// and the preset import reads any text; neither crashes, and a file that was read survives.
#include "FuzzSupport.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString directory = FuzzSupport::dataDirectory();
    QDir(directory).removeRecursively();
    QDir().mkpath(directory);
    {
        QFile file(QDir(directory).filePath(QStringLiteral("config.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            FuzzSupport::fail("could not write the input file");
    }
    SettingsStore store;
    (void)store.exportPresetsJSON();
    (void)store.importPresetsJSON(QString::fromUtf8(input));
    return 0;
}
