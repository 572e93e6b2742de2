// The file services kept in memory, for runs that must not touch the disk
// (the fuzz targets read thousands of drop files a second). Names are found
// as DOS finds them: ignoring case, with either separator; the bytes and the
// failures are those the real files give (a record read from a file that is
// not there fails with 53). A record written far past the end leaves a hole
// that takes no memory, as on disk.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services.h"

class MemoryFiles : public Files {
public:
    // Every file gone.
    void Clear() { files_.clear(); }
    // A file as another program left it.
    void Put(const std::string& name, std::string_view bytes) { files_[Key(name)] = {AsWritten(name), std::string(bytes), {}}; }
    // These files and no other, as Clear and a Put of each would leave them.
    // A file that is there already keeps its memory: the fuzz targets set
    // the same few files up thousands of times a second.
    void PutOnly(const std::vector<std::pair<std::string_view, std::string_view>>& files);

    std::string Resolve(const std::string& name) override;
    void KeepAsWritten(const std::string&) override {}
    bool CanRead(const std::string& name) override { return Find(name) != nullptr; }
    std::optional<std::string> ReadAll(const std::string& name) override;
    void WriteAll(const std::string& name, const std::string& bytes) override { Replace(name, bytes); }
    void Replace(const std::string& name, const std::string& bytes) override;
    // Memory is never lost: put in place is durable at once.
    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override { Replace(name, bytes); }
    void SyncReplaced() override {}
    void Append(const std::string& name, const std::string& bytes) override;
    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override;
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override;
    int64_t Size(const std::string& name) override;
    int Delete(const std::string& name) override { return files_.erase(Key(name)) != 0 ? 0 : 2; }
    void Rename(const std::string& name, const std::string& newName) override;
    std::unique_ptr<FileLock> Lock(const std::string& lockFileName) override;
    std::unique_ptr<FileLock> MarkInUse(const std::string& lockFileName, const std::string& what) override;
    bool InUse(const std::string& lockFileName, const std::string& what) override;

private:
    struct File {
        std::string name;  // as first written
        std::string bytes;
        // Pieces written past the end of bytes, by offset; zeros between.
        std::map<int64_t, std::string> beyond;
        int64_t Size() const;
        // Brings the pieces that start before end into bytes.
        void Fill(int64_t end);
    };
    static std::string AsWritten(const std::string& name);
    static std::string Key(const std::string& name);
    static std::string_view WithoutDotSlash(std::string_view name);
    static void KeyInto(std::string_view name, std::string& key);
    File* Find(const std::string& name);
    File& Store(const std::string& name);

    std::map<std::string, File> files_;
    // PutOnly's keys and the key of the name looked up, kept for their memory.
    std::vector<std::string> wantedKeys_;
    std::string lookUp_;
    // Marks held by live FileLocks, by lock file and name.
    std::multiset<std::pair<std::string, std::string>> inUse_;
};
