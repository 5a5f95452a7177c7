#pragma once
#include "http/HttpClient.h"
#include "run/Fetcher.h"

namespace kestrel {

// The run's requests through a client, with its settings as they are.
class HttpFetcher final : public IFetcher {
public:
    explicit HttpFetcher(HttpClient& http) : m_http(http) {}

    FetchedPage Fetch(const std::string& url) override;
    void SetRetryListener(HttpClient::RetryListener listener) override;
    void SetPaceListener(HttpClient::PaceListener listener) override;
    bool SetRequestGate(HttpClient::RequestGate gate) override;

private:
    HttpClient& m_http;
};

} // namespace kestrel
