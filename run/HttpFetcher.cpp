#include "run/HttpFetcher.h"

#include <utility>

namespace kestrel {

TFetchedPage THttpFetcher::Fetch(const std::string& url)
{
    TFetchedPage page;
    page.Body = m_http.Get(url);
    page.ContentType = m_http.ContentType();
    return page;
}

void THttpFetcher::SetRetryListener(THttpClient::TRetryListener listener)
{
    m_http.SetRetryListener(std::move(listener));
}

bool THttpFetcher::SetRequestGate(THttpClient::TRequestGate gate)
{
    m_http.SetRequestGate(std::move(gate));
    return true;
}

void THttpFetcher::SetPaceListener(THttpClient::TPaceListener listener)
{
    m_http.SetPaceListener(std::move(listener));
}

} // namespace kestrel
