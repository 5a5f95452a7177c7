#pragma once
#include <string>

namespace kestrel {

// The mall host serves listing pages, the store host serves profile pages.
// Both come from the build; KESTREL_MALL_HOST / KESTREL_STORE_HOST ("host" or
// "host:port") override them for demos and tests. Read once per process.
const std::string& MallHost();
const std::string& StoreHost();

// The host a rules file names, unless the environment variable overrides it.
std::string MallHostOr(const std::string& configured);
std::string StoreHostOr(const std::string& configured);
// The item search service's host a rules file names, unless KESTREL_SEARCH_HOST overrides it.
std::string SearchHostOr(const std::string& configured);

} // namespace kestrel
