// The floor of a collection run: the same requests (urls.txt of a generated
// mall) fetched one after another by a plain libcurl loop with one easy handle,
// so kept-alive connections are reused, the bodies thrown away. No decoding, no
// reading, no database: what any sequential collector must at least spend.
//
//   bench_floor URLS_FILE
// Prints one line: requests=N bytes=B non2xx=E failed=F seconds=S
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t countBytes(char*, std::size_t size, std::size_t count, void* total)
{
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_floor URLS_FILE\n");
        return 2;
    }
    std::ifstream urls(argv[1]);
    if (!urls) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    CurlGlobal global;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return 1;
    std::size_t bytes = 0;
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &countBytes);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &bytes);

    long requests = 0, non2xx = 0, failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::string url; std::getline(urls, url);) {
        if (url.empty())
            continue;
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        ++requests;
        if (curl_easy_perform(easy.get()) != CURLE_OK) {
            ++failed;
            continue;
        }
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            ++non2xx;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("requests=%ld bytes=%zu non2xx=%ld failed=%ld seconds=%.6f\n", requests, bytes, non2xx, failed,
                elapsed.count());
    return failed == 0 ? 0 : 1;
}
