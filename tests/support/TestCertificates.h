#pragma once
// A certificate authority made for one test with the openssl command, and the
// server certificates it signs, all in a temporary folder that goes with it.
//
//   kestrel::test::TestCertificateAuthority ca;
//   kestrel::test::TestHttpServer server({}, ca.issue("good", "IP:127.0.0.1"));
//   HttpClient client({.Scheme = "https", .CaFile = ca.certificateFile().string()});

#include "support/TempDir.h"
#include "support/TestHttpServer.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrel::test {

class TestCertificateAuthority {
public:
    TestCertificateAuthority() {
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Kestrel Test CA'"
            " -keyout " +
            quoted(m_dir / "ca.key") + " -out " + quoted(certificateFile()));
    }

    const std::filesystem::path certificateFile() const { return m_dir / "ca.pem"; }

    // A server certificate named `name` (a file name, no blanks) for the given
    // subjectAltName, e.g. "IP:127.0.0.1,DNS:localhost"; valid from now for
    // `days` days, or expired already for a negative number.
    TlsFiles issue(const std::string &name, const std::string &subjectAltName,
                   int days = 30) const {
        const TlsFiles files{m_dir / (name + ".pem"), m_dir / (name + ".key")};
        const auto request = m_dir / (name + ".csr");
        const auto extensions =
            m_dir.write(name + ".ext", "subjectAltName=" + subjectAltName + "\n");
        run("openssl req -newkey rsa:2048 -nodes -subj '/CN=" + name + "' -keyout " +
            quoted(files.key) + " -out " + quoted(request));
        run("openssl x509 -req -in " + quoted(request) + " -CA " + quoted(certificateFile()) +
            " -CAkey " + quoted(m_dir / "ca.key") + " -CAcreateserial -days " +
            std::to_string(days) + " -extfile " + quoted(extensions) + " -out " +
            quoted(files.certificate));
        return files;
    }

private:
    static std::string quoted(const std::filesystem::path &path) {
        return "'" + path.string() + "'";
    }

    static void run(const std::string &command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("openssl failed: " + command);
    }

    TempDir m_dir;
};

} // namespace kestrel::test
