#pragma once

// The shipped object and form documents, loaded once per test executable through the
// program's own asset bundle.

#include "meta/metadata/metadata_registry.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ShippedMetadata {
    std::unique_ptr<meta::MetadataRegistry> registry;
    std::string console;        // everything the load printed
    std::vector<QString> reads; // every asset read, in order
};

// Loads the registry on first use; later calls give the same one.
const ShippedMetadata &shippedMetadata();

// The text of a build asset (a document, the folder README).
std::string shippedAsset(const QString &path);

} // namespace testing_support
