// The bottom of a caller's line for testing the layers above it: bytes the
// caller sent, handed up in reads of the test's choosing, and everything
// written down. Header-only, so the fuzz targets share it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/serial/linux_serial.h"

class LineBelow : public PollableLine {
public:
    explicit LineBelow(int inputFd = -1) : inputFd_(inputFd) {}

    void Open(int, int16_t& inOut, int, LineChannel) override
    {
        open = true;
        inOut = 0x1954;
    }
    void Close() override { open = false; }
    bool IsOpen() override { return open; }
    void PurgeInput() override
    {
        input_.clear();
        read_ = 0;
    }
    bool InputReady() override { return read_ < input_.size(); }
    int ReadByte() override
    {
        if (read_ >= input_.size()) return -1;
        return static_cast<unsigned char>(input_[read_++]);
    }
    bool NoCarrier() override { return false; }
    bool Write(const std::string& bytes) override
    {
        sent += bytes;
        return true;
    }
    int InputFd() const override { return inputFd_; }

    // One read's worth of bytes, seen once the layer above took what came before.
    void Arrive(std::string_view bytes)
    {
        // What was read already makes room first.
        if (read_ == input_.size()) {
            input_.clear();
            read_ = 0;
        }
        input_.append(bytes);
    }

    bool open = false;
    std::string sent;

private:
    int inputFd_;
    // What arrived, and how much of it the layer above has read.
    std::string input_;
    size_t read_ = 0;
};
