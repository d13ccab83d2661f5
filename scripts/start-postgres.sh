#!/usr/bin/env bash
# Starts a PostgreSQL 15 server for the database tests, as root on Debian 12
# with the package postgresql installed. Works without systemd (containers).
#
# Creates, when missing, a cluster of its own (15/velora, 127.0.0.1 only, not
# started at boot), the role velora with a password and the database
# velora_test owned by it, waits until the server accepts connections, and
# prints on stdout the shell lines that point the tests at it:
#
#   eval "$(scripts/start-postgres.sh)"
#
# The password lives only in a password file in the libpq format (PGPASSFILE),
# never in the connection text. A second run just starts what is stopped and
# prints the same lines. Progress goes to stderr.
#
# Environment: VELORA_PG_VERSION (15), VELORA_PG_CLUSTER (velora),
# VELORA_PG_PORT (5433, used when the cluster is created),
# VELORA_PGPASSFILE (~/.velora-test.pgpass of the calling user).
set -euo pipefail

version="${VELORA_PG_VERSION:-15}"
cluster="${VELORA_PG_CLUSTER:-velora}"
port="${VELORA_PG_PORT:-5433}"
role=velora
database=velora_test
host=127.0.0.1

say() { echo "start-postgres: $*" >&2; }
die() { say "$*"; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root (sudo $0)"
command -v pg_createcluster >/dev/null || die "the package postgresql is not installed"
[ -x "/usr/lib/postgresql/$version/bin/postgres" ] || die "PostgreSQL $version is not installed"

# The password file belongs to whoever called us through sudo, so that the
# tests run by that user can read it.
owner="${SUDO_USER:-root}"
owner_home="$(getent passwd "$owner" | cut -d: -f6)"
passfile="${VELORA_PGPASSFILE:-$owner_home/.velora-test.pgpass}"

as_postgres() { runuser -u postgres -- "$@"; }

cluster_line() { pg_lsclusters --no-header 2>/dev/null | awk -v v="$version" -v c="$cluster" '$1 == v && $2 == c'; }

if [ -z "$(cluster_line)" ]; then
  say "creating cluster $version/$cluster on port $port"
  pg_createcluster "$version" "$cluster" --port "$port" --start-conf=manual --locale=C.UTF-8 >&2 \
    -- --auth-local=peer --auth-host=scram-sha-256
  confdir="/etc/postgresql/$version/$cluster"
  grep -q "^include_dir = 'conf.d'" "$confdir/postgresql.conf" || echo "include_dir = 'conf.d'" >>"$confdir/postgresql.conf"
  mkdir -p "$confdir/conf.d"
  # Local test traffic needs no TLS, and a fresh system may lack the snakeoil certificate.
  printf "listen_addresses = '%s'\nssl = off\n" "$host" >"$confdir/conf.d/velora-test.conf"
  chown -R postgres:postgres "$confdir/conf.d"
else
  say "cluster $version/$cluster exists"
fi
port="$(cluster_line | awk '{print $3}')"

mkdir -p /var/run/postgresql
chown postgres:postgres /var/run/postgresql
if cluster_line | grep -q ' online '; then
  say "cluster $version/$cluster is running on port $port"
else
  say "starting cluster $version/$cluster on port $port"
  pg_ctlcluster "$version" "$cluster" start >&2
fi

ready=0
for _ in $(seq 1 60); do
  if pg_isready -q -h "$host" -p "$port"; then ready=1; break; fi
  sleep 0.5
done
[ "$ready" -eq 1 ] || die "the server on $host:$port does not accept connections"

psql_admin() { as_postgres psql -X -q -p "$port" -d postgres -v ON_ERROR_STOP=1 -tA "$@"; }

# Reuse the password already in the file, so that a second run changes nothing.
password=""
if [ -f "$passfile" ]; then
  password="$(awk -F: -v h="$host" -v p="$port" -v d="$database" -v u="$role" \
    '$1 == h && $2 == p && $3 == d && $4 == u { print $5; exit }' "$passfile")"
fi
if [ -z "$password" ]; then
  password="$(head -c 18 /dev/urandom | base64 | tr -d '+/=')"
  touch "$passfile"
  chmod 600 "$passfile"
  echo "$host:$port:$database:$role:$password" >>"$passfile"
  say "password written to $passfile"
fi
chown "$owner" "$passfile"
chmod 600 "$passfile"

if [ "$(psql_admin -c "SELECT 1 FROM pg_roles WHERE rolname = '$role'")" != "1" ]; then
  say "creating role $role"
  psql_admin -c "CREATE ROLE $role LOGIN"
fi
# The password goes through standard input, so that no process list shows it
# (it is made of letters and digits only, so it needs no quoting).
psql_admin -f - <<<"ALTER ROLE $role WITH LOGIN PASSWORD '$password';"

if [ "$(psql_admin -c "SELECT 1 FROM pg_database WHERE datname = '$database'")" != "1" ]; then
  say "creating database $database"
  psql_admin -c "CREATE DATABASE $database OWNER $role ENCODING 'UTF8' TEMPLATE template0"
else
  say "database $database exists"
fi

PGPASSFILE="$passfile" psql -X -q -h "$host" -p "$port" -U "$role" -d "$database" -tAc "SELECT 1" >/dev/null \
  || die "cannot log in as $role with the password of $passfile"

echo "export PGPASSFILE='$passfile'"
echo "export VELORA_TEST_PG='Driver=QPSQL;Host=$host;Port=$port;Database=$database;User=$role'"
