#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: made with initdb in a temporary folder, listening on
# a free port of 127.0.0.1 with its socket in that folder, stopped and removed again by "stop".
#   postgres-test-server.sh start STATE   starts it and writes into the folder STATE:
#                                         uri (the test role's URI), pgpass (its password, in
#                                         .pgpass form), cluster (the temporary folder),
#                                         root.crt (the test CA that signed the server's certificate)
# The server offers TLS with a certificate for the name "schulserver.test" (made here by openssl,
# valid for two days), so that tests can reach it as a remote server through hostaddr=127.0.0.1.
#   postgres-test-server.sh stop STATE    stops the cluster and removes it and STATE's files
# Roles: "lehrer" (password, owns the database "schule"), "gast" (password, no rights of its own).
# initdb and postgres refuse to run as root: as root they run as the postgres user of the
# Debian package, which then owns the cluster folder.
set -euo pipefail
action=${1:?start oder stop}
state=${2:?Zustandsordner}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL-Server fehlt (Debian-Paket postgresql)" >&2
    exit 1
fi

as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_cluster() {
    local cluster=$1
    if [ -d "$cluster/data" ] && [ -f "$cluster/data/postmaster.pid" ]; then
        as_server "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
}

case "$action" in
stop)
    if [ -f "$state/cluster" ]; then
        stop_cluster "$(cat "$state/cluster")"
    fi
    rm -f "$state/cluster" "$state/uri" "$state/pgpass" "$state/root.crt"
    exit 0
    ;;
start) ;;
*)
    echo "unbekannte Aktion $action" >&2
    exit 2
    ;;
esac

mkdir -p "$state"
# A cluster left behind by an interrupted run goes first.
if [ -f "$state/cluster" ]; then
    stop_cluster "$(cat "$state/cluster")"
fi
cluster=$(mktemp -d /tmp/tavik-pg.XXXXXX)
echo "$cluster" >"$state/cluster"
trap 'stop_cluster "$cluster"; rm -f "$state/cluster"' ERR
chmod 755 "$cluster"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster"

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
superpw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
as_server sh -c "umask 077; printf '%s\n' '$superpw' >'$cluster/superpw'"
as_server "$bindir/initdb" -D "$cluster/data" -U postgres --pwfile="$cluster/superpw" -E UTF8 \
    --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 --no-sync >"$cluster/initdb.log" 2>&1

# A test CA and the server's certificate for "schulserver.test"; the CA's key is not kept.
as_server sh -c "cd '$cluster' && umask 077 &&
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
        -out ca.crt -days 2 -subj '/CN=Tavikorellan Test-CA' &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
        -out server.csr -subj '/CN=schulserver.test' &&
    printf 'subjectAltName=DNS:schulserver.test\n' >server.ext &&
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
        -extfile server.ext -out server.crt &&
    rm -f ca.key server.csr" >"$cluster/openssl.log" 2>&1
tls="-c ssl=on -c ssl_cert_file=$cluster/server.crt -c ssl_key_file=$cluster/server.key"

# A school's server in Germany answers in German: its messages reach the user through the
# provider errors, and the German forms of the login and rights refusals must be recognised.
messages=""
locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && messages="-c lc_messages=de_DE.UTF-8"

started=""
for _ in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if as_server "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $cluster -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=60 $tls $messages" \
        start >/dev/null 2>&1; then
        started=yes
        break
    fi
done
if [ -z "$started" ]; then
    cat "$cluster/server.log" >&2 || true
    echo "Der PostgreSQL-Testserver startet nicht" >&2
    false
fi

as_server "$bindir/psql" -h "$cluster" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q <<SQL
CREATE ROLE lehrer LOGIN PASSWORD '$password';
CREATE ROLE gast LOGIN PASSWORD '$password';
CREATE DATABASE schule OWNER lehrer;
SQL
as_server "$bindir/psql" -h "$cluster" -p "$port" -U postgres -d schule -v ON_ERROR_STOP=1 -q <<SQL
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
SQL

(
    umask 077
    # Any host name on the server's port: tests name it "schulserver.test" with hostaddr=127.0.0.1.
    printf '*:%s:*:lehrer:%s\n*:%s:*:gast:%s\n' "$port" "$password" "$port" "$password" >"$state/pgpass"
)
cat "$cluster/ca.crt" >"$state/root.crt"
echo "postgresql://lehrer@127.0.0.1:$port/schule" >"$state/uri"
