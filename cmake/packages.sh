# shellcheck shell=bash
# The Debian packages that the two commands need, and how they get them.

RUN_PACKAGES=(g++ cmake ninja-build libslirp-dev libcli11-dev dosfstools mtools)

CHECK_PACKAGES=(
  "${RUN_PACKAGES[@]}" ccache clang-format libgtest-dev libgmock-dev libbenchmark-dev
  netcat-openbsd telnet curl lftp python3 snmp snmptrapd iproute2 iputils-ping
  g++-powerpc-linux-gnu qemu-system-ppc qemu-user clang libclang-rt-dev
)

# mkfs.fat and ip live here.
export PATH=$PATH:/usr/sbin:/sbin

install_packages() {
  if ! command -v apt-get >/dev/null; then
    echo "This is not Debian. If the build fails, install your system's versions of: $*" >&2
    return
  fi

  local package missing=() as_root=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0

  if ((EUID != 0)); then
    command -v sudo >/dev/null || { echo "Please install, as root: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
  fi
  echo "Installing ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -qq >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
