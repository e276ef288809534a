#include "support/Nginx.h"

#include "support/NetworkProvider.h"

#include <sstream>

namespace
{
// Without a master process it never changes its user, so it reaches the scratch folder also when root starts
// it.
constexpr auto Preamble = R"(
daemon off;
master_process off;
pid nginx.pid;
events {}
http {
    log_format requests '$request_method $request_uri $status';
    access_log requests.log requests;
    client_max_body_size 0;
    client_body_temp_path body;
    proxy_temp_path proxy;
    fastcgi_temp_path fastcgi;
    scgi_temp_path scgi;
    uwsgi_temp_path uwsgi;
)";

std::string ServerBlock(const NginxOptions& options, uint16_t port)
{
    std::ostringstream text;
    text << "server {\nlisten 127.0.0.1:" << port << (options.certificate ? " ssl;\n" : ";\n");
    if (options.certificate)
    {
        const CertificateFiles files = FilesOf(*options.certificate);
        text << "ssl_certificate '" << files.certificate << "';\nssl_certificate_key '" << files.key
             << "';\n";
    }
    if (options.login)
        text << "auth_basic depot;\nauth_basic_user_file accounts;\n";
    if (options.root)
        text << "root '" << LinuxPath(options.root->path())
             << "';\ndav_methods PUT;\ncreate_full_put_path on;\n";
    else
        text << "location / { proxy_pass http://127.0.0.1:" << options.proxyTo
             << "; proxy_buffering off; }\n";
    text << options.directives << "\n}\n";
    return text.str();
}

std::vector<std::string> PrepareHome(const Folder& home, const NginxOptions& options, uint16_t port)
{
    home.write(L"accounts", ToUtf8(DepotUser) + ":{PLAIN}" + ToUtf8(DepotPassword) + "\n");
    home.write(L"nginx.conf", Preamble + ServerBlock(options, port) + "}\n");
    return {"/usr/sbin/nginx", "-e", "stderr", "-p", LinuxPath(home.path()), "-c", "nginx.conf"};
}
} // namespace

Nginx::Nginx(const NginxOptions& options) : server_(PrepareHome(home_, options, port_), port_) {}

std::vector<std::string> Nginx::requests() const
{
    std::vector<std::string> lines;
    std::istringstream log(home_.read(L"requests.log").value_or(""));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}
