#pragma once
#include <string>
#include <vector>

// Each command returns the process's exit status: 0 done, 1 failed (message on
// stderr), 2 bad arguments (usage on stderr) or a rules file that cannot be
// used (message on stderr); --explain: 3 when nothing matched.
namespace kestrel::cli {

using Arguments = std::vector<std::string>;

int ParseStore(const Arguments& args);
int ParseListing(const Arguments& args);
int Categories(const Arguments& args);
int Collect(const Arguments& args);
int Export(const Arguments& args);
int Rules(const Arguments& args);

int Usage();

} // namespace kestrel::cli
