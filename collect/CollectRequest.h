#pragma once
#include "collect/CollectSettings.h"
#include "pages/StoreIdList.h"
#include "run/RunSettings.h"
#include "store/Database.h"
#include "store/StoreTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// Where a run's stores come from.
enum class StoreSource {
    Listings,      // the sub-categories, listed as the reading rules say
    ItemSearch,    // the sub-categories, from the item search service (rules that have it)
    StoreListFile, // the stores a store list file names
};

// What is written once the run has ended; empty names: nothing.
struct CollectOutputs {
    std::string Csv;
    std::string Xlsx;
    bool CsvFormulaGuard = false;
    bool MergeDuplicates = false;
    ExportChanges Changes{};
};

// One collection, as a front end asks it.
struct CollectRequest {
    StoreSource Source = StoreSource::Listings;
    RunMode Mode = RunMode::Collect;
    // The stores are kept and compared instead of collected afresh.
    bool Update = false;
    // The sub-categories, in the order they are collected; a store list's pseudo one.
    std::vector<std::int32_t> SubCategoryIds;
    // A store list: the file, read and checked before anything runs, or its ids already read.
    std::optional<std::string> StoreListFile;
    std::optional<StoreIdList> StoreIds;
    // The item search service's application id when the environment gives none:
    // the first line of this file, else this text. A secret, never written anywhere.
    std::optional<std::string> AppIdFile;
    std::string AppId;
    CollectSettings Settings;
    CollectOutputs Outputs;
};

} // namespace kestrel
