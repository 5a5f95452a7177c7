#pragma once
#include "http/HttpClient.h"

#include <string>

namespace kestrel {

// A 2xx answer, as much of it as the run reads.
struct FetchedPage {
    std::string Body;
    std::string ContentType; // "" when the answer had none
};

// What the run needs of the web: one GET at a time. A failed request throws
// HttpFailure(...), a stop HttpStopped(). Retries and the pace are the fetcher's own;
// it tells of them through the listeners, which the run sets while it lasts.
class IFetcher {
public:
    virtual ~IFetcher() = default;
    virtual FetchedPage Fetch(const std::string& url) = 0;
    virtual void SetRetryListener(HttpClient::RetryListener listener) = 0;
    virtual void SetPaceListener(HttpClient::PaceListener listener) = 0;
    // Asked before each request, retries included; false when this fetcher
    // cannot ask it (its caller then counts its requests itself).
    virtual bool SetRequestGate(HttpClient::RequestGate) { return false; }
};

} // namespace kestrel
