#include "run/FailureMessage.h"

#include "text/Error.h"

namespace kestrel {

std::string StoredFailureMessage(const std::exception& failure)
{
    const auto* error = dynamic_cast<const Error*>(&failure);
    // Journals written before keep these words; a resumed run compares and shows them.
    if (error && error->Data().Detail == ErrorDetail::PageEncoding)
        return "HTMLの文字コードの変換に失敗しました。";
    return failure.what();
}

} // namespace kestrel
