#pragma once
#include "text/Error.h"
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kestrel {

class TCompiledRules;
class THttpClient;

// A command-line option that cannot be used; the message says which and why.
class EOptionError : public TError {
public:
    explicit EOptionError(const std::string& message, TErrorData data = {})
        : TError(TErrorKind::Option, message, std::move(data))
    {
    }
};

// What "--rules FILE" and "--ca-file FILE" give a collection run.
struct TRunOptions {
    std::shared_ptr<const TCompiledRules> Rules; // null: the built-in rules
    std::optional<std::string> CaFile;           // a certificate authority to trust besides the system's

    // The rules the readers and the listing URLs go by.
    const TCompiledRules& ReadingRules() const;
};

// The certificates in a PEM text (other blocks are passed over).
int CountPemCertificates(std::istream& in);

// Loads and checks both before anything runs: ERulesError for a rules file
// that cannot be used, EOptionError for a CA file that cannot be read or holds
// no certificate.
TRunOptions LoadRunOptions(const std::optional<std::string>& rulesFile, const std::optional<std::string>& caFile);

// Sets the client up as the options ask: the rules' scheme and redirect rule, the CA file.
void ApplyRunOptions(THttpClient& http, const TRunOptions& options);

} // namespace kestrel
