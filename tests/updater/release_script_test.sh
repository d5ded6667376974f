#!/usr/bin/env bash
# scripts/release end to end: keys from its keygen mode, a signed archive the updater's key check
# accepts, and a version record that the reference service serves with the archive beside it.
# Needs the service's node modules (scripts/setup); without them it is a skip, a failure under CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${TAVRI_RELEASE_TOOL:?run through CTest}" "${TAVRI_UPDATER:?}" "${TAVRI_FAKE_CLIENT:?}"
export TAVRI_RELEASE_TOOL

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  echo "SKIP: $*" >&2
  if [ -n "${CI:-}" ] && [ "$CI" != false ]; then exit 1; fi
  exit 77
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tavri-release-test-XXXXXX")
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Keys: made outside the repository; refused inside it.
"$root/scripts/release" keygen "$work/update.key" "$work/update.pub" >/dev/null
[ "$(stat -c %a "$work/update.key")" = 600 ] || fail "the secret key file is readable by others"
if "$root/scripts/release" keygen "$root/leaked.key" "$work/other.pub" 2>/dev/null; then
  rm -f "$root/leaked.key"; fail "keygen wrote a secret key into the repository"
fi
[ ! -e "$root/leaked.key" ] || fail "keygen left a secret key in the repository"

# An installation tree of version 2.0.0.
tree="$work/tree"
mkdir -p "$tree/updater" "$tree/lib"
install -m 755 "$TAVRI_FAKE_CLIENT" "$tree/tavri-chat"
install -m 755 "$TAVRI_UPDATER" "$tree/updater/updater"
cp "$work/update.pub" "$tree/updater/update_key.pub"
echo 2.0.0 >"$tree/version.txt"
printf 'Sürüm 2.0.0: "sesli sohbet" düzeltmeleri\n\tve daha fazlası\n' >"$work/notes.txt"

# The key may come from the environment instead of a file.
out="$work/out"
TAVRI_UPDATE_SIGNING_KEY=$(cat "$work/update.key") \
  "$root/scripts/release" --from "$tree" --version 2.0.0 --out "$out" --notes "$work/notes.txt" >/dev/null
archive="$out/tavrichat-2.0.0.zip"
[ -f "$archive" ] && [ -f "$out/version.json" ] || fail "the release did not write its archive and record"
"$TAVRI_RELEASE_TOOL" verify "$work/update.pub" "$archive" || fail "the archive does not verify"
grep -qi "$(tr -d '\n' <"$work/update.key")" "$archive" "$out/version.json" &&
  fail "the secret key ended up in the release"

# A signing key that is not the one the tree ships is refused (unless rotating keys).
"$TAVRI_RELEASE_TOOL" keygen "$work/other.key" "$work/other.pub"
if "$root/scripts/release" --from "$tree" --version 2.0.1 --out "$work/wrong" --key "$work/other.key" 2>/dev/null; then
  fail "a release signed with a key the tree does not carry was made"
fi
[ ! -e "$work/wrong/version.json" ] || fail "a refused release wrote a version record"

# The reference service offers the record and serves the archive beside it.
[ -d "$root/service/node_modules" ] || skip "the reference service's node modules are not installed"
command -v curl >/dev/null || skip "curl is missing"
exec {service_out}< <(TAVRI_VERSION_FILE="$out/version.json" exec node "$root/service/server.js" \
  --host 127.0.0.1 --port 0 --db :memory: 2>/dev/null)
service_pid=$!
read -r -t 60 first_line <&"$service_out" || fail "the service did not start"
url=${first_line#listening }
[[ "$url" == http://127.0.0.1:* ]] || fail "unexpected first line from the service: $first_line"

curl -sf "$url/version" -o "$work/version.reply" || fail "GET /version failed"
node -e '
  const fs = require("fs");
  const reply = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const notes = fs.readFileSync(process.argv[2], "utf8").replace(/\n$/, "");
  const problems = [];
  if (reply.version !== "2.0.0") problems.push("version " + reply.version);
  if (!reply.downloadUrl.endsWith("/download/tavrichat-2.0.0.zip")) problems.push("downloadUrl " + reply.downloadUrl);
  if (reply.releaseNotes !== notes) problems.push("releaseNotes " + JSON.stringify(reply.releaseNotes));
  if (problems.length) { console.error(problems.join("; ")); process.exit(1); }
  console.log(reply.downloadUrl);
' "$work/version.reply" "$work/notes.txt" >"$work/download.url" || fail "the version reply is wrong"
curl -sf "$(cat "$work/download.url")" -o "$work/downloaded.zip" || fail "the archive download failed"
cmp -s "$archive" "$work/downloaded.zip" || fail "the served archive differs from the release"
echo "release script: archive signed, record served, archive downloaded intact"
