# What both cross builds share: Debian's cross compiler for CROSS_TRIPLE,
# the target's libraries from dpkg's architecture of that name
# (libncurses-dev:ARCH, libsodium-dev:ARCH, libgtest-dev:ARCH), and the tests
# run under qemu-user's CROSS_QEMU. The toolchain files set those two and
# CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLE})
# "-L /": no library prefix. With one (Debian's default is
# /etc/qemu-binfmt/ARCH) qemu-user looks every absolute path up under it,
# holding a lock of its own that fork() does not hand over: a test whose
# other threads open files while one forks the door got a child that hung
# in that lock before its exec, about once in twenty runs of the four-
# directory loops. The programs are static, so the prefix had nothing to
# find anyway.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${CROSS_QEMU} -L /)
# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
