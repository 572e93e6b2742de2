// Values a drop-file reader keeps only so that its writer can put them back:
// the binary records as read, and the lines the session record has no place
// for. Each format's file declares its own struct of them and reaches it
// through session.dropCarry.Of<Fields>(); the session record holds one of
// each that was used, so a fresh record starts with none.
#pragma once

#include <any>
#include <deque>

class DropFileCarryOver {
public:
    template <class Fields>
    Fields& Of()
    {
        for (std::any& kept : kept_)
            if (Fields* fields = std::any_cast<Fields>(&kept)) return *fields;
        return std::any_cast<Fields&>(kept_.emplace_back(Fields{}));
    }

private:
    // A deque: fields handed out stay where they are while others are added.
    std::deque<std::any> kept_;
};
