# The Debian 12 packages the project builds and tests with, and a function that installs the
# missing ones. Sourced by tools/test-all and the other tools scripts.

# What rodaveda-render needs to build and run (the "renderer" preset): nothing for tests.
RODAVEDA_RENDERER_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libopenimageio-dev libcli11-dev nlohmann-json3-dev
  # The overlay pictures.
  libcairo2-dev
  # The processor's square-root estimate named in every frame (SHA-256), and a large project
  # stored in frame metadata compressed.
  libssl-dev zlib1g-dev
  # Debian's OpenImageIO CMake package refuses to configure without its tools and Imath's
  # Python module, though nothing here uses them.
  openimageio-tools python3-imath
)

# The native build: effect, embedded host, renderer, tests, benchmarks.
RODAVEDA_NATIVE_PACKAGES=(
  "${RODAVEDA_RENDERER_PACKAGES[@]}"
  libgtest-dev googletest libbenchmark-dev
  libpixman-1-dev
  # A real SVG renderer to read the overlay pictures back in tests.
  librsvg2-bin
  # The Python module (pybind11) and its tests (pytest, NumPy, OpenImageIO's module to read the
  # renderer's files back).
  pybind11-dev python3-pybind11 python3-pytest python3-numpy python3-openimageio
  # The farm test starts a single-node Slurm cluster of its own, authenticated by munge, and
  # sees with ss (iproute2) that each daemon bound its port.
  slurm-wlm munge iproute2
  # rodaveda-preview's web server, and the real browser its page is tested in.
  libcpp-httplib-dev chromium chromium-driver python3-selenium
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
