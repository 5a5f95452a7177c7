#!/usr/bin/env bash
# Serves a generated demo mall with nginx on the two ports it was generated for.
#
#   nginx.sh start DIR [PREFIX]   start in the background; prints
#                                 "READY mall_host=H:P store_host=H:P2 prefix=PREFIX"
#   nginx.sh stop PREFIX          stop the nginx started with that prefix
#   nginx.sh run DIR [PREFIX]     run in the foreground until interrupted
#
# The hosts come from DIR/site.json (generate.py --mall-host/--store-host), since
# nginx serves the pages exactly as written. PREFIX (default: a fresh folder
# under /tmp) holds the configuration, the pid file and the error log.
# NGINX (default /usr/sbin/nginx) and NGINX_WORKERS (default 1) may be set.
set -euo pipefail
NGINX=${NGINX:-/usr/sbin/nginx}
PY=/usr/bin/python3

usage() { sed -n '2,12p' "$0" >&2; exit 2; }

site_value() { # site_value DIR KEY
  "$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]+"/site.json",encoding="utf-8"))[sys.argv[2]])' "$1" "$2"
}

split_host() { # split_host HOST:PORT -> "HOST PORT"
  local host=${1%:*} port=${1##*:}
  [ "$host" != "$1" ] || port=80
  echo "$host $port"
}

write_conf() { # write_conf DIR PREFIX DAEMON
  local dir=$1 prefix=$2 daemon=$3 mall store mh mp sh sp user=""
  mall=$(site_value "$dir" mall_host)
  store=$(site_value "$dir" store_host)
  read -r mh mp <<<"$(split_host "$mall")"
  read -r sh sp <<<"$(split_host "$store")"
  [ "$(id -u)" -eq 0 ] && user="user root;"
  mkdir -p "$prefix/tmp"
  cat >"$prefix/nginx.conf" <<EOF
$user
daemon $daemon;
worker_processes ${NGINX_WORKERS:-1};
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
events { worker_connections 1024; }
http {
  types { text/html html; }
  default_type text/html;
  access_log off;
  server_tokens off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  server {
    listen $mh:$mp;
    root $dir/mall;
    charset utf-8;
    location / { index index.html; }
  }
  server {
    listen $sh:$sp;
    root $dir/store;
    charset EUC-JP;
    include $dir/nginx-store-fail500.conf;
    location ~ "^/([A-Za-z0-9._~-]+)/info\.html\$" { try_files /\$1.html =404; }
    location / { return 404; }
  }
}
EOF
  echo "$mall $store"
}

wait_port() { # wait_port HOST PORT
  local i
  for i in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  return 1
}

cmd=${1:-}
case "$cmd" in
  start|run)
    [ $# -ge 2 ] || usage
    dir=$(cd "$2" && pwd)
    [ -f "$dir/site.json" ] || { echo "$dir holds no generated mall (site.json missing)" >&2; exit 1; }
    prefix=${3:-$(mktemp -d /tmp/kestrel-nginx.XXXXXX)}
    mkdir -p "$prefix"
    prefix=$(cd "$prefix" && pwd)
    if [ "$cmd" = run ]; then
      read -r mall store <<<"$(write_conf "$dir" "$prefix" off)"
      echo "READY mall_host=$mall store_host=$store prefix=$prefix"
      exec "$NGINX" -p "$prefix" -c "$prefix/nginx.conf"
    fi
    read -r mall store <<<"$(write_conf "$dir" "$prefix" on)"
    "$NGINX" -p "$prefix" -c "$prefix/nginx.conf"
    read -r mh mp <<<"$(split_host "$mall")"
    read -r sh sp <<<"$(split_host "$store")"
    if ! wait_port "$mh" "$mp" || ! wait_port "$sh" "$sp"; then
      echo "nginx did not start listening; see $prefix/error.log" >&2
      exit 1
    fi
    echo "READY mall_host=$mall store_host=$store prefix=$prefix"
    ;;
  stop)
    [ $# -ge 2 ] || usage
    prefix=$(cd "$2" && pwd)
    [ -f "$prefix/nginx.pid" ] || { echo "no nginx.pid in $prefix" >&2; exit 1; }
    pid=$(cat "$prefix/nginx.pid")
    "$NGINX" -p "$prefix" -c "$prefix/nginx.conf" -s stop 2>/dev/null || kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || exit 0
      sleep 0.05
    done
    echo "nginx ($pid) did not stop" >&2
    exit 1
    ;;
  *)
    usage
    ;;
esac
