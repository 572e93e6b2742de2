#!/usr/bin/env bash
# The release artefacts of one built tree (the optimised door of an
# architecture, built already):
#
#   packaging/stage.sh tarball BUILD_DIR ARCH OUT_DIR VERSION
#       OUT_DIR/velvane-VERSION-linux-ARCH.tar.gz: LICENSE, bin/,
#       share/velvane, share/doc/velvane (with the copyright file and the
#       licences of the libraries linked in), share/man/man6, runnable where
#       it is unpacked
#   packaging/stage.sh deb BUILD_DIR DEB_ARCH OUT_DIR VERSION
#       OUT_DIR/velvane_VERSION_DEB_ARCH.deb: /usr/games/velvane,
#       /usr/share/velvane, /usr/share/doc/velvane, the manual page
#   packaging/stage.sh tarball-tree|deb-tree BUILD_DIR ARCH DIR VERSION
#       the same trees unpacked into DIR (DIR/velvane-VERSION-linux-ARCH, and
#       the package's root with its DEBIAN/), as a test tries them
#
# Both are reproducible: files owned by root, times those of the last commit.
set -euo pipefail
kind=$1 build=$2 arch=$3 out=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/velvane-stage.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The package's maintainer: the project, at its own address.
maintainer="Velvane developers <developers@velvane.org>"

# The copyright file: the project's licence, then the libraries the static
# program contains. $1 the file, $2 the program's path, $3 where the
# libraries' licence texts are.
write_copyright() {
    awk -v program="$2" -v texts="$3" -v license="$source_dir/LICENSE" '
        /^@LICENSE@$/ { while ((getline line < license) > 0) print line; next }
        { gsub(/@PROGRAM@/, program); gsub(/@TEXTS@/, texts); print }' "$here/copyright.in" > "$1"
}

# The libraries' own notices, as Debian ships them with the static archives
# the build linked (the copyright file of each archive's package), and the
# GNU licences they name. $1 the directory.
library_notices() {
    local cxx entry name file cached archive owner
    cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    mkdir -p "$1"
    # name, the archive, the cache entry that names it where the build found it itself
    for entry in glibc:libc.a: libstdc++:libstdc++.a: ncurses:libncursesw.a:NCURSESW_ARCHIVE \
        libsodium:libsodium.a:SODIUM_ARCHIVE; do
        IFS=: read -r name file cached <<< "$entry"
        archive=
        [ -n "$cached" ] && archive=$(sed -n "s/^$cached:FILEPATH=//p" "$build/CMakeCache.txt")
        [ -n "$archive" ] && [ -f "$archive" ] || archive=$("$cxx" -print-file-name="$file")
        owner=$(dpkg -S "$archive" 2>/dev/null || dpkg -S "$(realpath "$archive")" 2>/dev/null) ||
            { echo "stage.sh: no Debian package ships $archive, so its notice is unknown" >&2; exit 1; }
        owner=${owner%%:*}
        cp -L "/usr/share/doc/$owner/copyright" "$1/$name"
    done
    cp /usr/share/common-licenses/LGPL-2.1 /usr/share/common-licenses/GPL-3 "$1/"
}

# The install, staged; the manual page is written for the prefix given.
install_to() {
    DESTDIR="$1" cmake --install "$build" --prefix "$2" --strip > "$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    # The compilers' version notes too: nothing reads them.
    local strip
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
    "${strip:-strip}" --remove-section=.comment "$1$2/bin/velvane"
}

# The tarball's tree: $1 the directory it goes in.
tarball_tree() {
    local tree=$1/velvane-$version-linux-$arch
    install_to "$work/stage" /usr/local
    mkdir -p "$tree"
    mv "$work/stage/usr/local/"* "$tree/"
    install -m 0644 "$source_dir/LICENSE" "$tree/LICENSE"
    write_copyright "$tree/share/doc/velvane/copyright" bin/velvane \
        "Their notices, as Debian ships them with the libraries, and the GNU licences\nthey name are in share/doc/velvane/licenses/."
    library_notices "$tree/share/doc/velvane/licenses"
}

# The package's tree: $1 its root.
deb_tree() {
    local root=$1
    install_to "$root" /usr
    mkdir -p "$root/usr/games"
    mv "$root/usr/bin/velvane" "$root/usr/games/velvane"
    rmdir "$root/usr/bin"
    gzip -9n "$root/usr/share/man/man6/velvane.6"
    local doc=$root/usr/share/doc/velvane
    local changelog_version
    changelog_version=$(sed -n '1s/^velvane (\([^)]*\)).*/\1/p' "$here/debian/changelog")
    if [ "$changelog_version" != "$version" ]; then
        echo "packaging/debian/changelog starts with $changelog_version, the program is $version: add its entry" >&2
        exit 1
    fi
    write_copyright "$doc/copyright" /usr/games/velvane \
        "Debian ships their full texts in /usr/share/common-licenses and in the\nlibraries' own packages' copyright files."
    gzip -9n < "$here/debian/changelog" > "$doc/changelog.gz"
    mkdir -p "$root/usr/share/lintian/overrides"
    install -m 0644 "$here/debian/lintian-overrides" "$root/usr/share/lintian/overrides/velvane"
    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f -exec chmod 0644 {} +
    chmod 0755 "$root/usr/games/velvane"
    mkdir -p "$root/DEBIAN"
    (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/md5sums"
    local size
    size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
    sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
        -e "s|@MAINTAINER@|${DEB_MAINTAINER:-$maintainer}|" \
        "$here/debian/control.in" > "$root/DEBIAN/control"
}

case $kind in
tarball)
    name=velvane-$version-linux-$arch
    tarball_tree "$work"
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
        -C "$work" -czf "$out/$name.tar.gz" "$name"
    echo "$out/$name.tar.gz"
    ;;
deb)
    root=$work/root
    deb_tree "$root"
    find "$root" -exec touch -h -d "@$epoch" {} +
    deb=$out/velvane_${version}_$arch.deb
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
    echo "$deb"
    ;;
tarball-tree)
    tarball_tree "$out"
    echo "$out/velvane-$version-linux-$arch"
    ;;
deb-tree)
    deb_tree "$out"
    echo "$out"
    ;;
*)
    echo "usage: packaging/stage.sh tarball|deb|tarball-tree|deb-tree BUILD_DIR ARCH OUT_DIR VERSION" >&2
    exit 2
    ;;
esac
