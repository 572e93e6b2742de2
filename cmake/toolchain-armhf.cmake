# Cross build for armhf Linux (Raspberry Pi OS, Debian): Debian's cross
# compiler and the target's libraries from dpkg's armhf architecture
# (libncurses-dev:ARCH, libsodium-dev:ARCH, libgtest-dev:ARCH). The tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# "-L /": no library prefix. With one (Debian's default is
# /etc/qemu-binfmt/arm) qemu-user looks every absolute path up under it,
# holding a lock of its own that fork() does not hand over: a test whose
# other threads open files while one forks the door got a child that hung
# in that lock before its exec, about once in twenty runs of the four-
# directory loops. The programs are static, so the prefix had nothing to
# find anyway.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm-static -L /)
# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
