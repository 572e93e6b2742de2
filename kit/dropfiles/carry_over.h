// Values a drop-file reader keeps only so that its writer can put them back:
// the binary records as read, and the lines the session record has no place
// for. Each format's file declares its own struct of them and reaches it
// through session.dropCarry.Of<Fields>(); the session record holds one of
// each that was used, so a fresh record starts with none.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <stdexcept>

class DropFileCarryOver {
public:
    template <class Fields>
    Fields& Of()
    {
        std::any& kept = kept_.at(SlotOf<Fields>());
        if (Fields* fields = std::any_cast<Fields>(&kept)) return *fields;
        return kept.emplace<Fields>();
    }

private:
    // One place for each kind of fields, numbered as each is first asked
    // for: a fresh record costs nothing to make, which the fuzz targets'
    // runs a second (one fresh record a run) show.
    static constexpr size_t kPlaces = 16;
    template <class Fields>
    static size_t SlotOf()
    {
        static const size_t slot = nextSlot_++;
        return slot;
    }
    static inline size_t nextSlot_ = 0;
    std::array<std::any, kPlaces> kept_;
};
