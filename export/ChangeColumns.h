#pragma once
#include <array>
#include <string>
#include <vector>

namespace kestrel {

struct StoreChange;

// The titles of the columns an export with the stores' history adds after its others.
inline constexpr std::array<const char*, 4> ChangeColumnTitles{"状態", "変更項目", "初回確認日", "最終確認日"};

// The four cells of a store's history: its state's title, the titles of the
// fields that changed joined by 「、」, the dates it was first and last seen.
void AppendChangeCells(const StoreChange& change, std::vector<std::string>& cells);

} // namespace kestrel
