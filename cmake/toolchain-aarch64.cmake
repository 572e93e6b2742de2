# Cross build for aarch64 Linux (Raspberry Pi OS, Debian): Debian's cross
# compiler and the target's libraries from dpkg's aarch64 architecture
# (libncurses-dev:ARCH, libsodium-dev:ARCH, libgtest-dev:ARCH). The tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# "-L /": no library prefix. With one (Debian's default is
# /etc/qemu-binfmt/aarch64) qemu-user looks every absolute path up under it,
# holding a lock of its own that fork() does not hand over: a test whose
# other threads open files while one forks the door got a child that hung
# in that lock before its exec, about once in twenty runs of the four-
# directory loops. The programs are static, so the prefix had nothing to
# find anyway.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L /)
# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
