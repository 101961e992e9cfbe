// The vault decoder. The first byte picks the layer: the sealed box as it lies on disk (never
// opens without the key), or a plaintext sealed with the right key, so the fuzzer reaches the
// JSON inside. Whatever the file held, a save afterwards is read back.
#include "FuzzSupport.h"
#include "store/NativeKeychainService.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    const QByteArray key = NativeKeychainService::deviceKey();
    const QByteArray file = data[0] % 2 == 0 ? input : NativeKeychainService::seal(input, key);
    if (data[0] % 2 == 0 && NativeKeychainService::open(input, key))
        FuzzSupport::fail("an unsealed box opened");

    const QString directory = FuzzSupport::dataDirectory();
    QDir(directory).removeRecursively();
    QDir().mkpath(directory);
    NativeKeychainService vault(directory);
    {
        QFile out(vault.vaultFile());
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            FuzzSupport::fail("could not write the input file");
    }
    (void)vault.getSecret(QStringLiteral("jira_api_token"));
    if (!vault.saveSecret(QStringLiteral("fuzz_secret"), QStringLiteral("value")))
        FuzzSupport::fail("a save after reading the vault failed");
    if (vault.getSecret(QStringLiteral("fuzz_secret")) != std::optional<QString>(QStringLiteral("value")))
        FuzzSupport::fail("a saved secret did not read back");
    return 0;
}
