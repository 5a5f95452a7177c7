#pragma once
#include "http/HttpClient.h"
#include "run/Fetcher.h"

namespace kestrel {

// The run's requests through a client, with its settings as they are.
class THttpFetcher final : public IFetcher {
public:
    explicit THttpFetcher(THttpClient& http) : m_http(http) {}

    TFetchedPage Fetch(const std::string& url) override;
    void SetRetryListener(THttpClient::TRetryListener listener) override;
    void SetPaceListener(THttpClient::TPaceListener listener) override;
    bool SetRequestGate(THttpClient::TRequestGate gate) override;

private:
    THttpClient& m_http;
};

} // namespace kestrel
