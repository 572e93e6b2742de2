#!/usr/bin/env bash
# The release artefacts of one built tree (the optimised door of an
# architecture, built already):
#
#   packaging/stage.sh tarball BUILD_DIR ARCH OUT_DIR VERSION
#       OUT_DIR/velvane-VERSION-linux-ARCH.tar.gz: bin/, share/velvane,
#       share/doc/velvane, share/man/man6, runnable where it is unpacked
#   packaging/stage.sh deb BUILD_DIR DEB_ARCH OUT_DIR VERSION
#       OUT_DIR/velvane_VERSION_DEB_ARCH.deb: /usr/games/velvane,
#       /usr/share/velvane, /usr/share/doc/velvane, the manual page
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

# The install, staged; the manual page is written for the prefix given.
install_to() {
    DESTDIR="$1" cmake --install "$build" --prefix "$2" --strip > "$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    # The compilers' version notes too: nothing reads them.
    local strip
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
    "${strip:-strip}" --remove-section=.comment "$1$2/bin/velvane"
}

case $kind in
tarball)
    name=velvane-$version-linux-$arch
    install_to "$work/stage" /usr/local
    mkdir -p "$work/$name"
    mv "$work/stage/usr/local/"* "$work/$name/"
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
        -C "$work" -czf "$out/$name.tar.gz" "$name"
    echo "$out/$name.tar.gz"
    ;;
deb)
    root=$work/root
    install_to "$root" /usr
    mkdir -p "$root/usr/games"
    mv "$root/usr/bin/velvane" "$root/usr/games/velvane"
    rmdir "$root/usr/bin"
    gzip -9n "$root/usr/share/man/man6/velvane.6"
    doc=$root/usr/share/doc/velvane
    changelog_version=$(sed -n '1s/^velvane (\([^)]*\)).*/\1/p' "$here/debian/changelog")
    if [ "$changelog_version" != "$version" ]; then
        echo "packaging/debian/changelog starts with $changelog_version, the program is $version: add its entry" >&2
        exit 1
    fi
    install -m 0644 "$here/debian/copyright" "$doc/copyright"
    gzip -9n < "$here/debian/changelog" > "$doc/changelog.gz"
    mkdir -p "$root/usr/share/lintian/overrides"
    install -m 0644 "$here/debian/lintian-overrides" "$root/usr/share/lintian/overrides/velvane"
    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f -exec chmod 0644 {} +
    chmod 0755 "$root/usr/games/velvane"
    mkdir -p "$root/DEBIAN"
    (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/md5sums"
    size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
    sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
        -e "s|@MAINTAINER@|${DEB_MAINTAINER:-Velvane developers <velvane@users.noreply.github.com>}|" \
        "$here/debian/control.in" > "$root/DEBIAN/control"
    find "$root" -exec touch -h -d "@$epoch" {} +
    deb=$out/velvane_${version}_$arch.deb
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
    echo "$deb"
    ;;
*)
    echo "usage: packaging/stage.sh tarball|deb BUILD_DIR ARCH OUT_DIR VERSION" >&2
    exit 2
    ;;
esac
