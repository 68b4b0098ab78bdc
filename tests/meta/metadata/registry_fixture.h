/*
 * Gives tests a MetadataRegistry built from a few short documents instead of the shipped ones. The
 * documents go into a FakeAssetBundle first, and loadRegistry then reads whatever the bundle holds
 * at that moment, so a test adds its own documents before that call.
 */
#pragma once

// Small synthetic object and form documents, and a registry loaded from them.

#include "fake_asset_bundle.h"

#include "meta/log/console.h"
#include "meta/metadata/metadata_registry.h"
#include "support/run_task.h"

#include <memory>

namespace testing_support {

// The asset document lists AssetID twice, with different data types and captions, and its foreign
// keys name several tables, while the second document has only plain attributes.
inline void addSyntheticObjects(FakeAssetBundle &assets)
{
    assets.addObject(QStringLiteral("asset"), R"(
attributes:
  - {path: AssetID, data_type: Int32, primary_key: true, caption: Asset ID}
  - {path: Name, data_type: String, parameter: AssetName, caption: Name, length: 50}
  - {path: AssetID, data_type: String, caption: Second copy}
  - {path: TypeID, data_type: Int32, foreign_table: tblTypes, foreign_column: AssetTypeID}
  - {path: Owner, data_type: Int32, foreign_table: tblAsset, foreign_column: ""}
  - {path: Calc, data_type: Int32, foreign_table: tblFilter, foreign_column: CalcID}
  - {path: Other, data_type: Int32, foreign_table: tblNope, foreign_column: X}
  - {path: Cost, data_type: Currency, read_only: true}
  - {path: Note, input_type: multiline}
)");
    assets.addObject(QStringLiteral("asset_type"), R"(
attributes:
  - {path: AssetTypeID, data_type: Int32, primary_key: true}
  - {path: Code, data_type: String, caption: Type code}
)");
}

// Runs the load task to its end before returning, and the caller owns the registry.
inline std::unique_ptr<meta::MetadataRegistry> loadRegistry(const FakeAssetBundle &assets)
{
    meta::ConsoleCapture quiet; // the documents the fixture leaves out are printed
    return runTask(meta::MetadataRegistry::load(assets.bundle()));
}

} // namespace testing_support
