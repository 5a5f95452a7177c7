/*
 * Adapts an HttpClient to IFetcher by passing each call on.
 */
#include "run/HttpFetcher.h"

#include <utility>

namespace kestrel {

FetchedPage HttpFetcher::Fetch(const std::string& url)
{
    FetchedPage page;
    page.Body = m_http.Get(url);
    // Read after Get, because ContentType takes no URL and can only speak of a request already
    // made.
    page.ContentType = m_http.ContentType();
    return page;
}

void HttpFetcher::SetRetryListener(HttpClient::RetryListener listener)
{
    m_http.SetRetryListener(std::move(listener));
}

bool HttpFetcher::SetRequestGate(HttpClient::RequestGate gate)
{
    m_http.SetRequestGate(std::move(gate));
    // True spares the caller counting its requests itself.
    return true;
}

void HttpFetcher::SetPaceListener(HttpClient::PaceListener listener)
{
    m_http.SetPaceListener(std::move(listener));
}

} // namespace kestrel
