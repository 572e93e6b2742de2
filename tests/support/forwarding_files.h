// A file layer that hands every call to another one: the base of test
// wrappers that watch or change a few calls and leave the rest as they are.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/services.h"

// A derived class overrides the calls it cares about and reaches the wrapped layer through real_.
// It sees calls made on the wrapper itself: if the wrapped layer uses one of its own methods
// inside another, that inner call does not come back here.
class ForwardingFiles : public Files {
public:
    // Keeps a reference and takes no ownership, so the wrapped layer must outlive this object.
    explicit ForwardingFiles(Files& real) : real_(real) {}

    std::string Resolve(const std::string& name) override { return real_.Resolve(name); }
    void KeepAsWritten(const std::string& name) override { real_.KeepAsWritten(name); }
    bool CanRead(const std::string& name) override { return real_.CanRead(name); }
    std::string WhyUnreadable(const std::string& name, std::string& path) override
    {
        // The path is handed on by reference, so whatever the wrapped layer stores in it reaches
        // the caller directly.
        return real_.WhyUnreadable(name, path);
    }
    std::optional<std::string> ReadAll(const std::string& name) override { return real_.ReadAll(name); }
    void WriteAll(const std::string& name, const std::string& bytes) override { real_.WriteAll(name, bytes); }
    void Replace(const std::string& name, const std::string& bytes) override { real_.Replace(name, bytes); }
    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override
    {
        real_.ReplaceUnsynced(name, bytes);
    }
    void SyncReplaced() override { real_.SyncReplaced(); }
    void Append(const std::string& name, const std::string& bytes) override { real_.Append(name, bytes); }
    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override
    {
        return real_.ReadAt(name, offset, len);
    }
    void ReadPieces(const std::string& name, int64_t offset, size_t len,
                    const std::function<bool(const std::string&)>& take) override
    {
        real_.ReadPieces(name, offset, len, take);
    }
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        real_.WriteAt(name, offset, bytes);
    }
    void Rename(const std::string& name, const std::string& newName) override { real_.Rename(name, newName); }
    int64_t Size(const std::string& name) override { return real_.Size(name); }
    int Delete(const std::string& name) override { return real_.Delete(name); }
    std::unique_ptr<FileLock> Lock(const std::string& name) override { return real_.Lock(name); }
    std::unique_ptr<FileLock> MarkInUse(const std::string& lock, const std::string& what) override
    {
        // Does not pass through Lock, so a wrapper that counts locks there leaves these marks out.
        return real_.MarkInUse(lock, what);
    }
    bool InUse(const std::string& lock, const std::string& what) override { return real_.InUse(lock, what); }

protected:
    Files& real_;
};

// The real files, watched: how often a lock is taken, and how much of
// VELVA.USR is read while one is held and while none is. Reads of that
// file may be made to fail as a file the door may not read does.
class WatchedFiles : public ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;

    // Counts calls to Lock, raised before the real lock is asked for, so an attempt that throws is
    // included.
    int takings = 0;
    int64_t readLocked = 0, readUnlocked = 0;
    // Looked at on each call, so a test can switch it on or off halfway through.
    bool unreadable = false;

    bool CanRead(const std::string& name) override { return !Refused(name) && real_.CanRead(name); }
    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override
    {
        // Comes before the real read, so a refused one neither touches the file nor adds to the
        // counts.
        Check(name);
        std::string bytes = real_.ReadAt(name, offset, len);
        // Counts the bytes that came back, not the length asked for: 100 asked with 40 left in the
        // file adds 40.
        Count(name, bytes.size());
        return bytes;
    }
    void ReadPieces(const std::string& name, int64_t offset, size_t len,
                    const std::function<bool(const std::string&)>& take) override
    {
        Check(name);
        // A piece is counted before take sees it, so the piece at which take ends the reading is
        // included. The answer of take goes back unchanged to the real reader.
        real_.ReadPieces(name, offset, len, [&](const std::string& piece) {
            Count(name, piece.size());
            return take(piece);
        });
    }
    std::unique_ptr<FileLock> Lock(const std::string& name) override
    {
        ++takings;
        // The real lock is obtained first and the flag set after, so bytes read while still
        // waiting for it count as unlocked.
        return std::make_unique<Held>(real_.Lock(name), locked_);
    }

private:
    // Owns the real lock and keeps the flag of the WatchedFiles that made it, which must therefore
    // outlive it. The flag is a single bool and not a count, so the figures assume that one lock
    // is held at a time.
    class Held : public FileLock {
    public:
        Held(std::unique_ptr<FileLock> real, bool& locked) : real_(std::move(real)), locked_(locked) { locked_ = true; }
        // The body runs before the members are destroyed, so the flag is cleared just before the
        // real lock is let go.
        ~Held() override { locked_ = false; }

    private:
        std::unique_ptr<FileLock> real_;
        bool& locked_;
    };
    // Compares the name exactly as the caller wrote it; another spelling or a path to the same
    // file does not match.
    bool Refused(const std::string& name) const { return unreadable && name == "VELVA.USR"; }
    void Check(const std::string& name) const
    {
        if (Refused(name)) throw RuntimeFailure(70, 0, "open VELVA.USR: permission denied");
    }
    void Count(const std::string& name, size_t bytes)
    {
        // The conditional picks one of the two counters itself, and the addition then goes into
        // that one.
        if (name == "VELVA.USR") (locked_ ? readLocked : readUnlocked) += int64_t(bytes);
    }
    bool locked_ = false;
};
