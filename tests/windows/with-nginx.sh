#!/bin/bash
# Serves a fresh directory with Debian's nginx, over http and over https with a certificate for
# localhost and 127.0.0.1 signed by a test certificate authority made here with openssl, and runs
# the command with the server named, in Windows' form, in the environment:
#   KORVANE_NGINX_ROOT (the directory served), KORVANE_NGINX_HTTP, KORVANE_NGINX_HTTPS (base URLs)
#   and KORVANE_TEST_CA (the authority's certificate).
# The authority is trusted in the Wine prefix the command runs in ($WINEPREFIX, else wine.sh's) for
# as long as the command runs: in the user's root store, which Wine keeps in the registry, as
# Windows' certificate manager would put it there. (Qt's Schannel backend also takes extra
# authorities of its own, but under Wine 8 the chain is then not built: "The issuer certificate
# could not be found".)
#   usage: with-nginx.sh COMMAND...
set -euo pipefail
work=$(mktemp -d)
server=
wine_sh=$(dirname "$(realpath "$0")")/../../scripts/windows/wine.sh
trusted=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    [[ -n $trusted ]] && "$wine_sh" reg delete "$trusted" /f >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/logs" "$work/temp"
# Run as root, nginx serves as nobody.
chmod 755 "$work" "$work/www"
(
    cd "$work"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj "/CN=Korvane Test CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 \
        -extfile ext 2>/dev/null
)
read -r http https < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))')
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    types { application/json json; }
    default_type application/octet-stream;
    server { listen 127.0.0.1:$http; root $work/www; }
    server {
        listen 127.0.0.1:$https ssl;
        ssl_certificate $work/server.crt;
        ssl_certificate_key $work/server.key;
        root $work/www;
    }
}
CONF
nginx -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" &
server=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$https") 2>/dev/null && break
    sleep 0.05
done
# A root store entry: the key is the certificate's SHA-1 in upper-case hex, its Blob the
# certificate as a serialized property (CERT_CERT_PROP_ID, X509_ASN_ENCODING, length, DER).
read -r thumbprint blob < <(openssl x509 -in "$work/ca.crt" -outform DER | python3 -c '
import hashlib, struct, sys
der = sys.stdin.buffer.read()
print(hashlib.sha1(der).hexdigest().upper(), (struct.pack("<III", 32, 1, len(der)) + der).hex())')
trusted="HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint"
"$wine_sh" reg add "$trusted" /v Blob /t REG_BINARY /d "$blob" /f >/dev/null
windows() { printf 'Z:%s' "${1//\//\\}"; }
export KORVANE_NGINX_ROOT=$(windows "$work/www") KORVANE_TEST_CA=$(windows "$work/ca.crt")
export KORVANE_NGINX_HTTP=http://127.0.0.1:$http KORVANE_NGINX_HTTPS=https://localhost:$https
"$@"
