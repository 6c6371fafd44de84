#!/bin/bash
# Serves a fresh directory with Debian's nginx, over http and over https with a certificate for
# localhost and 127.0.0.1 signed by a test certificate authority made here with openssl, and runs
# the command with the server named, in Windows' form, in the environment:
#   KORVANE_NGINX_ROOT (the directory served), KORVANE_NGINX_HTTP, KORVANE_NGINX_HTTPS (base URLs)
#   and KORVANE_TEST_CA (the authority's certificate).
#   usage: with-nginx.sh COMMAND...
set -euo pipefail
work=$(mktemp -d)
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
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
windows() { printf 'Z:%s' "${1//\//\\}"; }
export KORVANE_NGINX_ROOT=$(windows "$work/www") KORVANE_TEST_CA=$(windows "$work/ca.crt")
export KORVANE_NGINX_HTTP=http://127.0.0.1:$http KORVANE_NGINX_HTTPS=https://localhost:$https
"$@"
