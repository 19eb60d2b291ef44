#!/usr/bin/env bash
# devplatform/stack up, status and down in a scratch folder, on the
# installation's fixed ports: every service must answer the way the tool
# talks to it, the files it writes must be private, and `down` must stop only
# the processes `up` started.
#
#   tests/devplatform/stack_test.sh <repository> <build dir>
set -uo pipefail

REPO=$1
export VX8_BUILD_DIR=$2
STACK=$REPO/devplatform/stack
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vx8-stack-test-XXXXXX")
cd "$WORK" || exit 1
failures=0
bystander=""

fail() {
  printf 'FAIL: %s\n' "$*"
  failures=$((failures + 1))
}
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}
cleanup() {
  "$STACK" down >/dev/null 2>&1
  [ -n "$bystander" ] && kill "$bystander" 2>/dev/null
  cd / && rm -rf "$WORK"
}
trap cleanup EXIT

mode_of() { stat -c '%a' "$1"; }
value_of() { sed -n "s/^$1=//p" "$2" | head -n 1; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
pids() { cat .devplatform/run/*.pid 2>/dev/null | cut -d' ' -f1 | sort | tr '\n' ' '; }

# --- up ----------------------------------------------------------------------
echo "OTHER_SETTING=kept" > .env
if ! "$STACK" up > up.out 2>&1; then
  cat up.out .devplatform/logs/*.log 2>/dev/null
  fail "stack up"
  exit 1
fi
cat up.out

check ".env keeps other lines" grep -qx "OTHER_SETTING=kept" .env
check ".env is private" [ "$(mode_of .env)" = 600 ]
check "properties file is private" [ "$(mode_of TULP/mongodb-vx/mongod.properties)" = 600 ]
CA=$(value_of MONGOD_TLS_CA_FILE .env)
KEY_ID=$(value_of AWS_ACCESS_KEY_ID .env)
SECRET=$(value_of AWS_SECRET_ACCESS_KEY .env)
PASSWORD=$(value_of MONGOD_ADMIN_PASSWORD TULP/mongodb-vx/mongod.properties)
check "MONGOD_TLS_CA_FILE names the CA" [ -f "$CA" ]
check "access key in .env" [ -n "$KEY_ID" ]
check "secret in .env" [ ${#SECRET} -ge 20 ]
check "generated database password" [ ${#PASSWORD} -ge 32 ]

# --- every service answers as the tool will use it ------------------------------
redis_pong() {
  (
    exec 3<>/dev/tcp/127.0.0.1/30000 || exit 1
    printf 'PING\r\n' >&3
    read -r -t 5 reply <&3 && [ "${reply%$'\r'}" = "+PONG" ]
  )
}
check "redis answers PING on 30000" redis_pong

check "console well-known on 8080" \
  bash -c 'curl -sf http://127.0.0.1:8080/console/.well-known | grep -q "\"version\""'
check "console init status on 8080" \
  bash -c 'curl -sf http://127.0.0.1:8080/console/op/init/status | grep -q "\"status\":true"'

signed() {  # method url [curl options...]; the credentials go on standard input
  local method=$1 url=$2
  shift 2
  printf 'user = "%s:%s"\n' "$KEY_ID" "$SECRET" |
    curl -s -K - -X "$method" --aws-sigv4 "aws:amz:us-east-1:s3" -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" \
      -H "Content-Type: application/octet-stream" "$@" "$url"
}
head -c 100000 /dev/urandom > object.bin
code=$(signed PUT http://127.0.0.1:8080/vantor/files/znvantor-vpack/stack-test.bin --data-binary @object.bin \
  -o /dev/null -w '%{http_code}')
check "signed PUT through the console (got $code)" [ "$code" = 200 ]
signed GET http://127.0.0.1:8080/vantor/files/znvantor-vpack/stack-test.bin -o object.back
check "the object comes back unchanged" cmp -s object.bin object.back
code=$(SECRET=wrong signed GET http://127.0.0.1:8080/vantor/files/zncore -o /dev/null -w '%{http_code}')
check "a wrong secret is refused (got $code)" [ "$code" = 403 ]

check "setup service on 30020" \
  bash -c 'curl -sf http://127.0.0.1:30020/setup/https_switch | grep -q ok'

mongod_tls() {
  echo | timeout 10 openssl s_client -connect 127.0.0.1:30001 -CAfile "$CA" -verify_return_error \
    -verify_ip 127.0.0.1 2>/dev/null | grep -q "Verify return code: 0 (ok)"
}
check "mongod serves TLS verified by the generated CA on 30001" mongod_tls

# --- status, and up again ------------------------------------------------------
"$STACK" status > status.out 2>&1
check "status exits 0 when all answer" [ $? -eq 0 ]
check "status lists four running services" [ "$(grep -c ' running ' status.out)" = 4 ]
before=$(pids)
"$STACK" up > again.out 2>&1
check "a second up succeeds" [ $? -eq 0 ]
check "a second up starts nothing new" [ "$(pids)" = "$before" ]

# --- down ----------------------------------------------------------------------
"$STACK" down > down.out 2>&1
check "down succeeds" [ $? -eq 0 ]
for port in 30000 30001 8080 30020; do
  for _ in $(seq 50); do port_open "$port" || break; sleep 0.1; done
  check "port $port closed after down" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null"
done
# Gone, or a zombie that its new parent has not reaped yet.
gone() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}
for pid in $before; do check "pid $pid gone after down" gone "$pid"; done
"$STACK" status > /dev/null 2>&1
check "status exits non-zero when stopped" [ $? -ne 0 ]

# A recorded pid that now belongs to another program is left alone.
sleep 300 &
bystander=$!
mkdir -p .devplatform/run
echo "$bystander $(awk '{print $22}' "/proc/$bystander/stat")" > .devplatform/run/console.pid
echo "$bystander 1" > .devplatform/run/redis.pid
"$STACK" down > /dev/null 2>&1
check "down leaves a process that is not its own" kill -0 "$bystander"

# --- no secret in anything the stack printed -------------------------------------
shows_no_secret() { ! grep -qF -f <(printf '%s\n' "$SECRET" "$PASSWORD") "$1"; }
for out in up.out status.out again.out down.out; do
  check "$out shows no secret" shows_no_secret "$out"
done

if [ "$failures" -eq 0 ]; then
  echo "stack test: all checks passed"
else
  echo "stack test: $failures checks failed"
  exit 1
fi
