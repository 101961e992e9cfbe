// The ledger decoder: whatever decodes writes back to bytes that decode to the same lists.
#include "FuzzSupport.h"
#include "store/StorageContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const std::optional<StorageContainer> decoded = StorageContainer::fromJson(FuzzSupport::bytes(data, size));
    if (!decoded)
        return 0;
    const std::optional<StorageContainer> again = StorageContainer::fromJson(decoded->toJson());
    if (!again)
        FuzzSupport::fail("a decoded ledger wrote bytes that no longer decode");
    if (again->deployments.size() != decoded->deployments.size() ||
        again->auditLogs.size() != decoded->auditLogs.size() || again->nextDeploymentId != decoded->nextDeploymentId ||
        again->nextAuditId != decoded->nextAuditId || again->toJson() != decoded->toJson())
        FuzzSupport::fail("a decoded ledger changed on its way back through the file format");
    return 0;
}
