# Sourced by the README's commands: installs the Debian packages and configures the Release
# tree with the plug-ins. Sets here (the repository), build (the build root) and release.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZUQ_BUILD_DIR:-$here/build}"
release="$build/release"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release
