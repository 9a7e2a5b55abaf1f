// The settings file: read as the program reads it at start, and what it would write back
// reads again as the same store.
#include "FuzzInput.h"

#include "platform/RegistryStore.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzBytes(data, size));
    if (!doc.isObject())
        return 0;
    const std::optional<RegistryStore> store = RegistryStore::fromJson(doc.object());
    if (!store)
        return 0;
    const QJsonObject written = store->toJson();
    const std::optional<RegistryStore> again = RegistryStore::fromJson(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->toJson() == written);
    return 0;
}
