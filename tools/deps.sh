# The Debian 12 packages the project builds and tests with, and a function that installs the
# missing ones. Sourced by tools/test-all and the other tools scripts.

# The native build: effect, embedded host, renderer, tests, benchmarks.
RODAVEDA_NATIVE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev googletest libbenchmark-dev
  libpixman-1-dev libopenimageio-dev libcli11-dev nlohmann-json3-dev
  # SHA-256 of rendered frames in the golden-frame test.
  libssl-dev
  # The renderer's overlay pictures (cairo), and a real SVG renderer to read them back in tests.
  libcairo2-dev librsvg2-bin
  # Debian's OpenImageIO CMake package refuses to configure without its tools and Imath's
  # Python module, though nothing here uses them.
  openimageio-tools python3-imath
  # The farm test starts a single-node Slurm cluster of its own, authenticated by munge, and
  # sees with ss (iproute2) that each daemon bound its port.
  slurm-wlm munge iproute2
)

# The fuzz configuration: clang with libFuzzer and the sanitizers' runtimes, on top of the
# native packages.
RODAVEDA_FUZZ_PACKAGES=(
  clang libclang-rt-14-dev libfuzzer-14-dev
)

# The Windows cross-build and its tests: mingw-w64 (posix threads), wine to run the tests,
# the GoogleTest sources (built for the target) and pefile to read the module's directories.
RODAVEDA_WINDOWS_PACKAGES=(
  cmake ninja-build g++
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest wine wine64 python3 python3-pefile
)

# Installs those of the given packages that are not installed yet. The package lists are
# refreshed once, and only when something is missing; recommends are left out (wine would
# pull some 90 more packages).
rodaveda_install_packages() {
  local missing=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
      missing+=("$pkg")
    fi
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}; install them as root." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
