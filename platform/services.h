// The platform services every Part reaches through Platform(): the clock, the
// random source, files, environment, the caller's line, the local console and
// keyboard, the sysop's command interpreter and the wait for input. main()
// wires the Linux implementations; tests wire fakes. Nothing above platform/
// includes a POSIX header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/text_screen.h"

// A date and time of day on the local clock.
struct DateTime {
    int year = 1994, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    long nanosecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime Now() = 0;
    // Sleep without reading anything (WaitSeconds and the race's pacing).
    virtual void SleepMs(long milliseconds) = 0;
    // Milliseconds from an arbitrary start, never going back.
    virtual int64_t MonotonicMs() = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(uint64_t seed) = 0;
    // Uniform in [0, 1).
    virtual double NextUniform() = 0;
};

// One read-modify-write section held on a lock file; released on destruction.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// File services. Names are resolved as DOS would (case-insensitive, backslash
// as separator); a failure that is not answered where it happens is thrown as
// a RuntimeFailure carrying the program's error number (platform/failure.h):
// 61 for a full disk, 75 for what is not a regular file or too large to read.
// Every write goes through whole or fails with the file as it was before.
// Only regular files are opened: a FIFO, a device or a directory is refused
// at once, never waited on.
class Files {
public:
    virtual ~Files() = default;
    // The name on disk: each component exact, else the one entry matching
    // it ignoring case; a component that matches nothing is kept as written.
    virtual std::string Resolve(const std::string& name) = 0;
    // A name the program alone creates, and always with this spelling (the
    // game's journal): from now on it is used as written, never looked for
    // ignoring case. Holds start -> menu beside a full game directory, where
    // each lock looks for the journal and a listing costs 0.1 ms.
    virtual void KeepAsWritten(const std::string& name) = 0;
    virtual bool CanRead(const std::string& name) = 0;
    // Why a file does not read, for the sysop: the system's reason ("not
    // found", "permission denied (the door runs as user bbs (uid 1001))",
    // "not a regular file (a FIFO)"), and in path the name resolved against
    // the game directory.
    virtual std::string WhyUnreadable(const std::string& name, std::string& path)
    {
        path = name;
        return "not found or not readable";
    }
    // Whole file; std::nullopt when it cannot be opened for reading (missing,
    // not a regular file). A file larger than a limit far above any real
    // one (16 MiB) fails with 75.
    virtual std::optional<std::string> ReadAll(const std::string& name) = 0;
    // The whole file anew (a text drop file): written to a temporary file
    // beside it and renamed over it, keeping its permissions, so that a crash
    // or a full disk leaves the old file whole. A file read before (ReadAll)
    // is written back to the same file: one put in its place since, or a
    // link made there, fails with 75 and is left as it is.
    virtual void WriteAll(const std::string& name, const std::string& bytes) = 0;
    // As WriteAll, synced, for the game's shared files.
    virtual void Replace(const std::string& name, const std::string& bytes) = 0;
    // As Replace, but not yet synced: in place at once, whole or as it was,
    // though a crash of the system may lose it until SyncReplaced. For files
    // whose new contents are kept safe elsewhere meanwhile (the journal).
    virtual void ReplaceUnsynced(const std::string& name, const std::string& bytes) = 0;
    // Makes every file put in place by ReplaceUnsynced since durable, and
    // their renames: these files alone, not what else the system wrote.
    virtual void SyncReplaced() = 0;
    // The bytes added whole, or the file as it was (a file this would have
    // created is not left behind empty).
    virtual void Append(const std::string& name, const std::string& bytes) = 0;
    // Read len bytes at offset; fewer when the file ends first.
    virtual std::string ReadAt(const std::string& name, int64_t offset, size_t len) = 0;
    // The file from offset to the end it had when it was opened, handed to
    // take a piece of len bytes at a time (the last one shorter) until take
    // returns false: what ReadAt gives piece by piece, from one open.
    virtual void ReadPieces(const std::string& name, int64_t offset, size_t len,
                            const std::function<bool(const std::string&)>& take);
    // Write in place at offset (the file is created when missing, never
    // truncated). On a failure the bytes overwritten and the length are put back.
    virtual void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) = 0;
    // Gives the file the new name, in one step, replacing what had it (a
    // file or a link, never followed).
    virtual void Rename(const std::string& name, const std::string& newName) = 0;
    // -1 when the file does not exist.
    virtual int64_t Size(const std::string& name) = 0;
    // 0 on success, else the DOS error code (2 file not found, 5 access denied).
    virtual int Delete(const std::string& name) = 0;
    // Exclusive lock for one read-modify-write of shared files, on the file
    // the name leads to while it is held. The first lock of a run removes,
    // beside the lock file, the temporary files that killed processes left.
    virtual std::unique_ptr<FileLock> Lock(const std::string& lockFileName) = 0;
    // A mark on the lock file that what is named is in use by this process
    // alone (a session's player), kept while the FileLock lives and dropped
    // by the system whenever the process ends, however it ends; nullptr when
    // another process holds the mark. InUse tells whether any process holds
    // one.
    virtual std::unique_ptr<FileLock> MarkInUse(const std::string& lockFileName, const std::string& what) = 0;
    virtual bool InUse(const std::string& lockFileName, const std::string& what) = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> Get(const std::string& name) = 0;
};

// What a line is opened on: the serial device of a port (direct mode), the
// standard input/output (FOSSIL mode), or a descriptor the BBS left open for
// the door, a socket or a serial device (then the port number is that
// descriptor).
enum class LineChannel { Device, Stdio, Socket, SerialHandle };

// The backend of the serial-port kit (platform/serial/serial.h holds the
// kit's seven operations and the carrier-loss event on top of it).
class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Opens the channel; IsOpen tells whether it worked. FOSSIL mode gives
    // 0x1954 in inOut when the line is there.
    virtual void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void PurgeInput() = 0;
    virtual bool InputReady() = 0;
    // Next byte, or -1 when none waits.
    virtual int ReadByte() = 0;
    virtual bool NoCarrier() = 0;
    // false when the bytes could not all be sent (the caller is gone).
    virtual bool Write(const std::string& bytes) = 0;
};

// The character set of the caller's terminal. The door's bytes are CP437;
// for a UTF-8 terminal the caller's line translates them, both ways.
enum class Charset { Cp437, Utf8 };

// The caller's line's character set, as the sysop set it (VELVANE_CHARSET).
class LineCharset {
public:
    virtual ~LineCharset() = default;
    // Set to auto: the terminal is to be asked once it is known to speak ANSI.
    virtual bool AskTerminal() const = 0;
    virtual Charset Current() const = 0;
    virtual void Use(Charset charset) = 0;
};

// The sysop's keyboard, decoded into PC key texts: one character, or
// character 0 followed by the scan code.
class LocalKeyboard {
public:
    virtual ~LocalKeyboard() = default;
    // "" when no key waits.
    virtual std::string ReadKey() = 0;
};

// Draws the local screen for the sysop, when anyone watches it.
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    // Bring the watcher's terminal up to date with the screen.
    virtual void Refresh() = 0;
    // Give the terminal back in its normal modes (for the shell) and take it again.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Whether somebody sees the screen now (a terminal the view draws on, a
    // watcher): a pause meant for the sysop's eyes waits only then.
    virtual bool Watched() { return true; }
};

class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Runs the sysop's shell interactively and returns when it ends.
    virtual void RunInteractive() = 0;
};

// Sleeps until a byte waits on the caller's line or the local keyboard, or
// the given milliseconds have passed. Never spins.
class InputWaiter {
public:
    virtual ~InputWaiter() = default;
    virtual void Wait(long milliseconds) = 0;
    // Sleeps the given milliseconds without reading the caller's bytes, but
    // ends early once the caller's line has hung up (a modem line's carrier
    // is looked at once a second), or, with untilLineInput, once a byte from
    // the caller waits. The local keyboard does not end it.
    virtual void Pause(long milliseconds, bool untilLineInput) = 0;
};

// What `velvane --who` tells of a node.
struct NodeStatus {
    std::string caller;
    int minutesLeft = 0;
    int minutesOn = 0;
    std::string doing;  // "menu", "race card", "race", "ATM", "chat"
};

// The node's console offered to the sysop's other terminals (`velvane
// --watch`, `--who`), beside the local view.
class NodeConsole {
public:
    virtual ~NodeConsole() = default;
    // Starts offering this node's console; a node that cannot says so once
    // to the sysop, never to the caller, and plays on.
    virtual void Offer(int node) = 0;
    virtual void Describe(const NodeStatus& status) = 0;
};

struct PlatformServices {
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    Files* files = nullptr;
    Environment* environment = nullptr;
    SerialLine* serial = nullptr;
    LineCharset* charset = nullptr;  // none: CP437, nothing asked
    TextScreen* console = nullptr;
    LocalKeyboard* keyboard = nullptr;
    ConsoleView* view = nullptr;
    CommandInterpreter* shell = nullptr;
    InputWaiter* waiter = nullptr;
    NodeConsole* nodeConsole = nullptr;
};

// The services of this run.
PlatformServices& Platform();
