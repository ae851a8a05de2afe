#!/usr/bin/env bash
# The Ansible module kesp_network, run by Debian's ansible-playbook (unpacked
# from its packages into a cache directory, never installed) with a local
# connection against 20 offline images of the six families in one play:
# --check changes nothing and reports changed, --diff shows the files' diff,
# the first run changes every image, the second none, and a bad address
# fails with the tool's message, changing nothing. ansible-doc must read the
# module's documentation.
# Usage: ansible_module_test.sh TOOL FIXTURES MODULE_DIR CACHE_DIR
# Exits 77 (skipped) when the packages cannot be had.
set -u
tool=$(realpath "$1") fixtures=$(realpath "$2") modules=$(realpath "$3") cache=$4
packages=(ansible-core python3-jinja2 python3-markupsafe python3-packaging python3-resolvelib)
if [ ! -x "$cache/root/usr/bin/ansible-playbook" ]; then
  rm -rf "$cache" && mkdir -p "$cache/debs" || exit 1
  if ! (cd "$cache/debs" && apt-get download "${packages[@]}") >"$cache/download.log" 2>&1; then
    echo "skipped: the Debian packages ${packages[*]} cannot be downloaded:"; tail -3 "$cache/download.log"
    exit 77
  fi
  for deb in "$cache"/debs/*.deb; do dpkg -x "$deb" "$cache/root" || exit 1; done
fi
work=$(mktemp -d /tmp/kesp-ansible.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export PYTHONPATH=$cache/root/usr/lib/python3/dist-packages ANSIBLE_LIBRARY=$modules \
  ANSIBLE_HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp \
  ANSIBLE_FORKS=20 ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 LC_ALL=C.UTF-8
bin=$cache/root/usr/bin
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$bin/ansible-doc" -t module kesp_network >"$work/doc" 2>&1 && grep -q '^= state' "$work/doc" ||
  { fail "ansible-doc does not read the module's documentation:"; head -5 "$work/doc"; }

families=(debian redhat suse networkmanager netplan networkd)
stand_ins=$fixtures/config_net/programs/stand-ins
echo "[images]" >"$work/inventory"
for i in $(seq -w 1 20); do
  cp -a "$fixtures/config_net/${families[$((10#$i % 6))]}" "$work/img$i"
  # No program of an offline image may run, whatever the module asks.
  "$stand_ins" plant "$work/img$i" || exit 1
  echo "img$i root=$work/img$i ansible_connection=local ansible_python_interpreter=/usr/bin/python3" >>"$work/inventory"
done
playbook() {  # address of eth0; writes the play
  cat >"$work/play.yml" <<PLAY
- hosts: images
  gather_facts: false
  tasks:
    - kesp_network:
        root: "{{ root }}"
        executable: $tool
        proxy_password: pa55word
        state:
          interfaces:
            eth0: {mode: STATICV4, ipv4: {address: $1, prefix: 24, gateway: 198.51.100.1}}
          dns: [192.0.2.54]
          proxy: {host: proxy.example.net, port: 3128, user: kesp}
PLAY
}
run() {  # options...; the recap's counts in $work/recap
  "$bin/ansible-playbook" -i "$work/inventory" "$work/play.yml" "$@" >"$work/out" 2>&1
  sed -n '/^PLAY RECAP/,$p' "$work/out" | grep -o 'img[0-9]* *: ok=[0-9]* *changed=[0-9]* .*failed=[0-9]*' |
    sed 's/  */ /g' >"$work/recap"
}
expect_all() {  # counts as "ok=1 changed=1"; what
  local n
  n=$(grep -c "$1 unreachable=0 failed=0" "$work/recap")
  [ "$n" -eq 20 ] || { fail "$2: $n of 20 images with $1"; tail -25 "$work/out"; }
}
snapshot() { (cd "$work" && find img* -type f | sort | xargs md5sum) >"$work/$1"; }

playbook 198.51.100.20
snapshot before
run --check --diff
expect_all "ok=1 changed=1" "--check"
snapshot checked
cmp -s "$work/before" "$work/checked" || fail "--check changed files"
grep -q '^+nameserver 192.0.2.54' "$work/out" && grep -q 'kesp:\*\*\*\*\*\*\*\*@proxy' "$work/out" &&
  ! grep -q pa55word "$work/out" || { fail "--diff does not show the files' diff, masked"; tail -30 "$work/out"; }
run
expect_all "ok=1 changed=1" "first run"
grep -q 'http://kesp:pa55word@proxy.example.net:3128' "$work/img07/etc/environment" || fail "no proxy written"
snapshot first
run
expect_all "ok=1 changed=0" "second run"
snapshot second
cmp -s "$work/first" "$work/second" || fail "the second run changed files"

playbook 198.51.100.300
run --limit img05
grep -q 'img05 : ok=0 changed=0 unreachable=0 failed=1' "$work/recap" &&
  grep -q "interfaces.eth0.ipv4.address: '198.51.100.300' is not an IPv4 address" "$work/out" ||
  { fail "a bad address does not fail with the tool's message"; tail -20 "$work/out"; }
snapshot bad
cmp -s "$work/second" "$work/bad" || fail "the refused document changed files"
for image in "$work"/img*; do
  ran=$("$stand_ins" ran "$image")
  [ -z "$ran" ] || fail "programs of ${image##*/} ran: $ran"
done
echo "$failures failures"
[ "$failures" -eq 0 ]
